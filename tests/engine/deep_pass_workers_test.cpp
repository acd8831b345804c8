// The second pass of a deep scan on several workers: what it saves, gives up
// and marks, the numbers its files get and what it could not read are the
// same whatever the number of workers; a drive that goes away during it
// ends it with the drive's error.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/block_reader.h"
#include "engine/carve_log.h"
#include "engine/deep_pass.h"
#include "engine/jpeg_carver.h"
#include "engine/picture_storage.h"
#include "support/memory_volume.h"
#include "testgen/file_bytes.h"
#include "testgen/fragmented_card.h"
#include "testgen/run_program.h"
#include "testgen/sha256.h"
#include "testgen/temp_folder.h"

namespace bw {
namespace {

// Everything a deep scan leaves behind, as text to compare.
struct TDeepOutcome {
  std::vector<std::string> saved, givenUp, status, unreadable, files;
  std::string counts;
  bool operator==(const TDeepOutcome&) const = default;
};

std::string EntryLine(const TReportEntry& e) {
  std::string line = std::to_string(e.number) + " " + e.path + " " +
                     std::to_string(static_cast<int>(e.how)) + " " + e.status + " @" +
                     std::to_string(e.start);
  for (const TByteRange& p : e.pieces)
    line += " " + std::to_string(p.offset) + "+" + std::to_string(p.length);
  return line;
}

// Both passes over `volume` into a folder of their own; `beforeDeepPass`
// may change the volume between them.
TDeepOutcome ScanDeep(test::TMemoryVolume& volume, size_t workers,
                      const std::function<void()>& beforeDeepPass = {}) {
  testgen::TTempFolder out;
  std::atomic<int32_t> restored{0};
  std::atomic<bool> abort{false};
  TPictureStorage storage(out.Folder(), TOriginFilter::All, TSortMode::None, restored);
  TCarveLog log(true);
  storage.OnSaved([&log](int32_t number, const std::string& path) { log.SavedLast(number, path); });
  {
    TReaderHooks hooks;
    hooks.abortRequested = &abort;
    TBlockReader reader(volume, 1 << 20, std::move(hooks));
    reader.Start();
    TMemoryStream picture;
    RunPictureLoop(reader, picture, storage, abort, &log);
    reader.Stop();
  }
  if (beforeDeepPass) beforeDeepPass();
  // The search anywhere on the volume, cut short: what is compared is the
  // same whatever the limits.
  TRebuildLimits limits;
  limits.breakCandidates = 2;
  limits.screenedClusters = 16;
  limits.farCandidates = 16;
  TDeepPass pass(volume, log, storage, abort, limits, workers);
  pass.Run();

  TDeepOutcome outcome;
  for (const TReportEntry& e : pass.Saved()) {
    outcome.saved.push_back(EntryLine(e));
    const std::vector<uint8_t> bytes = testgen::ReadWholeFile(out / e.path);
    outcome.files.push_back(e.path + " " + testgen::Sha256Hex(bytes.data(), bytes.size()));
  }
  for (const TReportEntry& e : pass.GivenUp()) outcome.givenUp.push_back(EntryLine(e));
  for (const auto& [number, status] : pass.StandardStatus())
    outcome.status.push_back(std::to_string(number) + " " + status);
  for (const TUnreadableRange& r : pass.Unreadable())
    outcome.unreadable.push_back(std::to_string(r.offset) + "+" + std::to_string(r.length));
  const TDeepCounts& c = pass.Counts();
  outcome.counts = std::to_string(c.wideStart) + " " + std::to_string(c.rebuilt) + " " +
                   std::to_string(c.givenUp) + " " + std::to_string(c.filmSkipped) + " " +
                   c.rebuildSkipped;
  return outcome;
}

class DeepPassWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testgen::HaveProgram("mkfs.fat")) GTEST_SKIP() << "needs dosfstools";
    const std::string image = folder_ / "card.img";
    testgen::TFragmentedCardRecipe recipe;
    recipe.format.clusterSize = 4096;
    recipe.format.diskSize = 16ull << 20;
    recipe.fragmentedPercent = 50;
    recipe.minMegapixels = 0.2;
    recipe.maxMegapixels = 0.8;
    recipe.extras = true;
    recipe.seed = 11;
    card_ = testgen::MakeFragmentedCard(image, recipe);
    bytes_ = testgen::ReadWholeFile(image);
  }

  testgen::TTempFolder folder_;
  testgen::TFragmentedCard card_;
  std::vector<uint8_t> bytes_;
};

TEST_F(DeepPassWorkers, FindTheSameWhateverTheirNumber) {
  // Two damaged stretches: inside the first picture that lies in pieces, and
  // inside the last picture.
  uint64_t inPieces = 0;
  for (const testgen::TPieceManifestEntry& e : card_.pictures)
    if (e.pieces.size() > 1) {
      inPieces = e.pieces[0].offset + 8192;
      break;
    }
  ASSERT_NE(inPieces, 0u);
  const uint64_t inLast = card_.pictures.back().pieces[0].offset + 4096;
  auto damaged = [&] {
    auto volume = std::make_unique<test::TMemoryVolume>(bytes_);
    volume->AddBadRange(inPieces, 1024);
    volume->AddBadRange(inLast, 512);
    return volume;
  };
  const TDeepOutcome one = ScanDeep(*damaged(), 1);
  EXPECT_FALSE(one.saved.empty());
  EXPECT_FALSE(one.unreadable.empty());
  for (const size_t workers : {3u}) {
    const TDeepOutcome many = ScanDeep(*damaged(), workers);
    EXPECT_EQ(many.saved, one.saved) << workers;
    EXPECT_EQ(many.files, one.files) << workers;
    EXPECT_EQ(many.givenUp, one.givenUp) << workers;
    EXPECT_EQ(many.status, one.status) << workers;
    EXPECT_EQ(many.unreadable, one.unreadable) << workers;
    EXPECT_EQ(many.counts, one.counts) << workers;
  }
}

TEST_F(DeepPassWorkers, ADriveThatGoesAwayEndsThePassWithItsError) {
  for (const size_t workers : {1u, 4u}) {
    test::TMemoryVolume volume(bytes_);
    try {
      ScanDeep(volume, workers, [&] { volume.FailFrom(bytes_.size() / 3, ENODEV); });
      ADD_FAILURE() << "no error with " << workers << " workers";
    } catch (const EVolumeFailed& e) {
      EXPECT_NE(std::string(e.what()).find("stopped responding"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace bw
