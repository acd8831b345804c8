// A deep scan of a FAT32 card whose directory entries decide: pictures that
// share their top half lie in pieces, each piece a continuation of either,
// and a picture's first piece is followed directly by the other one's tail,
// which decodes with it whole. Without the entries the pieces are given up
// and the crossed picture passes for whole; with them each picture is
// rebuilt as itself and the crossed one is caught by its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/job_fakes.h"
#include "engine/names/dir_residue.h"
#include "engine/original_names.h"
#include "engine/recovery_thread.h"
#include "platform/posix_volume.h"
#include "testgen/cluster_card.h"
#include "testgen/dir_entry_writer.h"
#include "testgen/file_bytes.h"
#include "testgen/image_encoder.h"
#include "testgen/jpeg_segments.h"
#include "testgen/reach_card.h"
#include "testgen/run_program.h"
#include "testgen/temp_folder.h"

namespace bw {
namespace {

constexpr uint32_t kSizesCluster = 4096;

class RecordedSizesCard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testgen::HaveProgram("mkfs.fat")) GTEST_SKIP() << "dosfstools is needed";
  }

  // The entry the report gives for the picture starting at `offset`.
  static const TReportEntry* At(const std::vector<TReportEntry>& report, uint64_t offset,
                                TFoundHow how) {
    for (const TReportEntry& e : report)
      if (e.start == offset && e.how == how) return &e;
    return nullptr;
  }

  std::vector<TReportEntry> Scan(const std::string& image, testgen::TTempFolder& out) {
    TOpenOutcome opened = TPosixVolumeOpener().Open(image);
    EXPECT_EQ(opened.result, TOpenResult::Ok) << image;
    rig_.opener.volume = std::move(opened.volume);
    auto job = rig_.MakeJob(out.Folder(), [](TRecoveryOptions& o) {
      o.BlockSize = 1 << 20;
      o.Deep = true;
      o.Report = true;
    });
    job->Execute();
    EXPECT_EQ(job->Summary().ending, TScanEnding::Completed);
    return job->Report();
  }

  test::TJobRig rig_;
};

TEST_F(RecordedSizesCard, EntriesSingleOutContinuationsAndCatchACrossedCarve) {
  testgen::TTempFolder scratch;
  const std::string image = scratch / "card.img";
  testgen::TCardFormat format;
  format.fileSystem = testgen::TCardFileSystem::Fat32;
  format.clusterSize = kSizesCluster;
  testgen::TClusterCard card(image, format);
  const testgen::TClusterGeometry& g = card.Geometry();
  auto clusters = [](uint64_t bytes) { return (bytes + kSizesCluster - 1) / kSizesCluster; };
  // As a camera writes them: a JFIF segment first, so the standard scan
  // takes them.
  auto pair = [](uint64_t seed) {
    auto pictures = testgen::EncodeSharedTopHalf(384, 256, 0, seed);
    const std::vector<uint8_t> app0 = testgen::MakeSegment(0xE0, testgen::MakeJfifPayload());
    for (std::vector<uint8_t>* p : {&pictures.first, &pictures.second})
      p->insert(p->begin() + 2, app0.begin(), app0.end());
    return pictures;
  };
  // Clusters of the first pieces: they end in the shared half (behind the
  // headers, which differ in their comments).
  auto firstPiece = [](const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
    const size_t shared = static_cast<size_t>(
        std::mismatch(x.begin() + 64, x.end(), y.begin() + 64).first - x.begin());
    return shared / kSizesCluster - 1;
  };
  const std::vector<uint8_t> text(kSizesCluster, 't');
  auto put = [&](uint64_t cluster, const std::vector<uint8_t>& bytes, uint64_t from, uint64_t to) {
    card.WriteClusters(cluster, std::span<const uint8_t>(bytes).subspan(from, to - from));
  };

  // A1 | B1 | text | B2 | text | A2
  const auto shared = pair(5);
  const std::vector<uint8_t>& a = shared.first;
  const std::vector<uint8_t>& b = shared.second;
  const uint64_t first = firstPiece(a, b);
  ASSERT_GE(first, 1u);
  const uint64_t cut = first * kSizesCluster;
  const uint64_t startA = 200, startB = startA + first;
  uint64_t at = startB + first;
  put(startA, a, 0, cut);
  put(startB, b, 0, cut);
  put(at, text, 0, text.size());
  put(at += 1, b, cut, b.size());
  put(at += clusters(b.size() - cut), text, 0, text.size());
  put(at += 1, a, cut, a.size());
  at += clusters(a.size() - cut) + 8;

  // C1 followed at once by the longer D's tail: they decode whole as D's
  // picture under C's header. C's own tail lies nowhere.
  auto [c, d] = pair(7);
  if (c.size() > d.size()) std::swap(c, d);
  const uint64_t firstC = firstPiece(c, d);
  ASSERT_GE(firstC, 1u);
  const uint64_t startC = at;
  put(startC, c, 0, firstC * kSizesCluster);
  put(startC + firstC, d, firstC * kSizesCluster, d.size());

  auto report = [&](const char* label) {
    testgen::TTempFolder out;
    const std::vector<TReportEntry> entries = Scan(image, out);
    int rebuilt = 0;
    for (const auto& [start, own] : {std::pair{startA, &a}, std::pair{startB, &b}}) {
      const TReportEntry* e = At(entries, g.ClusterOffset(start), TFoundHow::Rebuilt);
      if (e == nullptr) continue;
      ++rebuilt;
      EXPECT_TRUE(testgen::ReadWholeFile(out / e->path) == *own) << "a wrong picture: " << e->path;
    }
    const TReportEntry* crossed = At(entries, g.ClusterOffset(startC), TFoundHow::Standard);
    EXPECT_NE(crossed, nullptr);
    const std::string status = crossed ? crossed->status : "";
    std::printf("[ recorded sizes ] %s: %d of 2 pictures in pieces rebuilt; the crossed carve: %s\n",
                label, rebuilt, status.c_str());
    return std::pair{rebuilt, status};
  };

  const auto [withoutRebuilt, withoutStatus] = report("without entries");
  EXPECT_EQ(withoutRebuilt, 0);
  EXPECT_EQ(withoutStatus, "ok");

  // A folder of deleted entries, with the files' exact sizes.
  std::vector<uint8_t> folder;
  testgen::AppendDotEntries(folder, 150, 0);
  auto entry = [&](const char* name, uint64_t cluster, size_t size) {
    testgen::TFatEntryFields fields;
    fields.shortName = name;
    fields.cluster = static_cast<uint32_t>(cluster);
    fields.size = static_cast<uint32_t>(size);
    fields.date = testgen::FatDate(2024, 5, 1);
    fields.time = testgen::FatTime(12, 0, 0);
    fields.deleted = true;
    testgen::AppendFatEntry(folder, fields);
  };
  entry("IMG_0001JPG", startA, a.size());
  entry("IMG_0002JPG", startB, b.size());
  entry("IMG_0003JPG", startC, c.size());
  folder.resize(kSizesCluster, 0);
  card.WriteClusters(150, folder);

  const auto [withRebuilt, withStatus] = report("with entries");
  EXPECT_EQ(withRebuilt, 2);
  EXPECT_EQ(withStatus.rfind("damaged; given up: it decodes whole to " + std::to_string(d.size()) +
                                 " bytes, more than the " + std::to_string(c.size()),
                             0),
            0u)
      << withStatus;
}

// The reach card's folder of entries, as the first pass reads it from FAT32
// and exFAT: every picture's first piece gets its size, and nothing else.
TEST_F(RecordedSizesCard, AReachCardsFolderGivesEveryPicturesSize) {
  if (!testgen::HaveProgram("mkfs.exfat")) GTEST_SKIP() << "exfatprogs is needed";
  for (const testgen::TCardFileSystem fs :
       {testgen::TCardFileSystem::Fat32, testgen::TCardFileSystem::ExFat}) {
    SCOPED_TRACE(testgen::FileSystemName(fs));
    testgen::TTempFolder scratch;
    testgen::TReachCardRecipe recipe;
    recipe.format.fileSystem = fs;
    recipe.format.clusterSize = kSizesCluster;
    recipe.format.diskSize = 48ull << 20;
    recipe.pictures = 24;
    recipe.inPiecesPercent = 50;
    recipe.minMegapixels = 0.1;
    recipe.maxMegapixels = 0.3;
    recipe.folderEntries = true;
    const std::string image = scratch / "card.img";
    const testgen::TReachCard card = testgen::MakeReachCard(image, recipe);
    const std::vector<uint8_t> bytes = testgen::ReadWholeFile(image);
    TDirResidueScanner scanner;
    for (size_t at = 0; at < bytes.size(); at += 1 << 20)
      scanner.Scan(std::span<const uint8_t>(bytes).subspan(at, std::min<size_t>(1 << 20, bytes.size() - at)),
                   at);
    TOpenOutcome opened = TPosixVolumeOpener().Open(image);
    ASSERT_EQ(opened.result, TOpenResult::Ok);
    const TRecordedSizes sizes = RecordedFileSizes(scanner.Residue(), *opened.volume, {});
    EXPECT_EQ(sizes.clusterSize, kSizesCluster);
    size_t pictures = 0;
    for (const testgen::TPieceManifestEntry& e : card.pictures) {
      if (e.expect == "embedded") continue;
      ++pictures;
      EXPECT_EQ(sizes.At(e.pieces[0].offset), e.length) << e.name;
    }
    EXPECT_EQ(sizes.byStart.size(), pictures);
  }
}

}  // namespace
}  // namespace bw
