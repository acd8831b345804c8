// The reach card's manifest is the ground truth of the measurements of the
// deep scan's reach: each piece must hold its part of the picture on a
// cluster, and each picture must lie the way its kind says.

#include "testgen/reach_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "testgen/file_bytes.h"
#include "testgen/run_program.h"
#include "testgen/sha256.h"
#include "testgen/temp_folder.h"

namespace bw::testgen {
namespace {

// One card layout. nearlyFull also decides how many pictures are asked for below.
struct TReachCase {
  const char* name;
  TCardFileSystem fileSystem;
  uint32_t clusterSize;
  uint64_t size;
  bool nearlyFull;
};

class ReachCards : public ::testing::TestWithParam<TReachCase> {};

// Formatting the card image needs both FAT and exFAT tools, so without them the test is skipped
// rather than failed.
TEST_P(ReachCards, PiecesLieAsTheManifestSays) {
  if (!HaveProgram("mkfs.fat") || !HaveProgram("mkfs.exfat"))
    GTEST_SKIP() << "needs dosfstools and exfatprogs";
  const TReachCase& c = GetParam();
  TTempFolder scratch;
  TReachCardRecipe recipe;
  recipe.format.fileSystem = c.fileSystem;
  recipe.format.clusterSize = c.clusterSize;
  recipe.format.diskSize = c.size;
  recipe.nearlyFull = c.nearlyFull;
  recipe.inPiecesPercent = 50;
  recipe.embeddedPercent = 25;
  recipe.minMegapixels = 0.2;
  recipe.maxMegapixels = 1.5;
  recipe.pictures = c.nearlyFull ? 0 : 60;
  recipe.seed = 5;
  const std::string image = scratch / "card.img";
  const TReachCard card = MakeReachCard(image, recipe);
  const std::vector<uint8_t> bytes = ReadWholeFile(image);
  const TClusterGeometry& g = card.geometry;
  ASSERT_EQ(g.clusterSize, c.clusterSize);

  std::map<std::string, int> kinds;
  // Inclusive range of first and last cluster index for each piece, counted from the start of the
  // data area.
  std::vector<std::pair<uint64_t, uint64_t>> clusters;  // of every picture's piece
  for (const TPieceManifestEntry& e : card.pictures) {
    SCOPED_TRACE(e.name + " " + e.note);
    const std::string kind = ReachKindOf(e.note);
    ++kinds[kind];
    // The joined pieces must rebuild the picture exactly: the right length, the manifest's hash,
    // SOI at the front and EOI at the back.
    const std::vector<uint8_t> joined = JoinPieces(bytes, e.pieces);
    ASSERT_EQ(joined.size(), e.length);
    EXPECT_EQ(Sha256Hex(joined.data(), joined.size()), e.sha256);
    // Indexes with e.length only after the size assertion, so the reads stay in bounds.
    ASSERT_TRUE(joined[0] == 0xFF && joined[1] == 0xD8 && joined[e.length - 2] == 0xFF &&
                joined[e.length - 1] == 0xD9);
    // Embedded pictures lie inside another picture's bytes, so they are left out of the cluster
    // and break checks. They are checked against their host further down.
    if (e.expect == "embedded") continue;
    for (size_t i = 0; i < e.pieces.size(); ++i) {
      const TPiece& p = e.pieces[i];
      // Each piece starts on a cluster boundary. For example, with 4096-byte clusters a piece at
      // dataStart + 12288 starts cluster 3.
      EXPECT_EQ((p.offset - g.dataStart) % g.clusterSize, 0u);
      if (i + 1 < e.pieces.size()) {
        // Every piece but the last fills whole clusters. Only the last may end partway through
        // one.
        EXPECT_EQ(p.length % g.clusterSize, 0u);
        // A break: the next piece does not follow on.
        EXPECT_NE(e.pieces[i + 1].offset, p.offset + p.length);
      }
      // Worked case: a piece at dataStart + 8192 of 5000 bytes with 4096-byte clusters covers
      // clusters 2 to 3.
      clusters.emplace_back((p.offset - g.dataStart) / g.clusterSize,
                            (p.offset + p.length - 1 - g.dataStart) / g.clusterSize);
    }
    // The expected outcome follows from the piece count alone: one piece gives saved, two give
    // rebuilt, more give best-effort.
    EXPECT_EQ(e.expect, e.pieces.size() == 1   ? "saved"
                        : e.pieces.size() == 2 ? "rebuilt"
                                               : "best-effort");
    if (kind == "two-far") {
      ASSERT_EQ(e.pieces.size(), 2u);
      // The gap between the end of the first piece and the start of the second must span at least
      // 1000 clusters.
      EXPECT_GE(e.pieces[1].offset - e.pieces[0].offset - e.pieces[0].length,
                1000ull * g.clusterSize);
    }
    if (kind == "two-near") {
      ASSERT_EQ(e.pieces.size(), 2u);
      EXPECT_GT(e.pieces[1].offset, e.pieces[0].offset);
    }
    if (kind == "below") {
      // The second piece lies at a lower offset than the first, which is what makes the kind
      // below.
      EXPECT_LT(e.pieces[1].offset, e.pieces[0].offset);
    }
    if (kind.starts_with("progressive")) {
      const std::vector<TScanData> scans = ScanDataRanges(joined);
      ASSERT_GE(scans.size(), 2u);
      // The first piece's length is the position of the break inside the joined picture.
      const uint64_t cut = e.pieces[0].length;
      const auto in = std::find_if(scans.begin(), scans.end(), [cut](const TScanData& s) {
        return cut > s.begin && cut < s.end;
      });
      ASSERT_NE(in, scans.end()) << "the break lies between scans";
      // The break must fall strictly inside some scan's data. It lies in the first scan exactly
      // for progressive-dc, and in a later scan for the other progressive kinds.
      EXPECT_EQ(in == scans.begin(), kind == "progressive-dc");
    }
  }
  // No two pictures share a cluster.
  std::sort(clusters.begin(), clusters.end());
  // Once sorted by first cluster, each range must start after the previous range's last cluster.
  // Overlapping or touching ranges would mean a shared cluster.
  for (size_t i = 1; i < clusters.size(); ++i) EXPECT_GT(clusters[i].first, clusters[i - 1].second);

  // Embedded pictures lie inside a whole picture listed just before them.
  for (size_t i = 0; i < card.pictures.size(); ++i) {
    const TPieceManifestEntry& e = card.pictures[i];
    if (e.expect != "embedded") continue;
    size_t host = i;
    while (host > 0 && card.pictures[host].expect == "embedded") --host;
    const TPiece& outer = card.pictures[host].pieces.at(0);
    EXPECT_EQ(card.pictures[host].pieces.size(), 1u);
    EXPECT_GT(e.pieces[0].offset, outer.offset);
    EXPECT_LE(e.pieces[0].offset + e.length, outer.offset + outer.length);
  }

  // A nearly full card needs only a whole picture and one kind of two-piece split. Other cards
  // must show all ten kinds.
  if (c.nearlyFull) {
    EXPECT_GT(kinds["whole"], 0);
    EXPECT_GT(kinds["two-near"] + kinds["two-far"] + kinds["below"], 0);
  } else {
    for (const char* kind :
         {"whole", "two-near", "two-far", "below", "three", "four", "progressive-dc",
          "progressive-ac", "embedded-app13", "embedded-makernote"})
      EXPECT_GT(kinds[kind], 0) << kind;
  }

  // The manifest reads back whole.
  const std::string manifest = scratch / "card.tsv";
  // Round trip through the file: piece lists and kinds must survive writing and reading back.
  WritePieceManifest(manifest, card.Comments(), card.pictures);
  const std::vector<TPieceManifestEntry> read = ReadPieceManifest(manifest);
  ASSERT_EQ(read.size(), card.pictures.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].pieces, card.pictures[i].pieces);
    EXPECT_EQ(ReachKindOf(read[i].note), ReachKindOf(card.pictures[i].note));
  }
}

// Card sizes are 64, 128 and 48 MiB, written as shifts by 20.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReachCards,
    ::testing::Values(TReachCase{"Fat32Small", TCardFileSystem::Fat32, 4096, 64ull << 20, false},
                      TReachCase{"ExFatLarge", TCardFileSystem::ExFat, 32768, 128ull << 20, false},
                      TReachCase{"Fat32NearlyFull", TCardFileSystem::Fat32, 4096, 48ull << 20,
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReachCardParts, ScanRangesAndThumbnailResource) {
  // Two scans of three bytes each, with a stuffed FF and a restart marker.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0xFF,
                                     0x00, 0xFF, 0xD0, 0x22, 0xFF, 0xC4, 0x00, 0x02,
                                     0xFF, 0xDA, 0x00, 0x02, 0x33, 0x44, 0xFF, 0xD9};
  const std::vector<TScanData> scans = ScanDataRanges(jpeg);
  ASSERT_EQ(scans.size(), 2u);
  // The first SOS sits at offset 2 with length 2, so its data start at 6. The stuffed FF 00 and
  // the restart marker stay inside the range. FF C4 at 12 ends it.
  EXPECT_EQ(scans[0].begin, 6u);
  EXPECT_EQ(scans[0].end, 12u);
  // The second SOS sits at 16, so its data start at 20, and EOI at 22 ends them.
  EXPECT_EQ(scans[1].begin, 20u);
  EXPECT_EQ(scans[1].end, 22u);
  // Bytes after SOI that do not form a marker are refused with invalid_argument.
  EXPECT_THROW(ScanDataRanges(std::vector<uint8_t>{0xFF, 0xD8, 0x00, 0x01}), std::invalid_argument);

  const std::vector<uint8_t> thumbnail = {0xFF, 0xD8, 0xFF, 0xD9, 0x01};
  // Marker ED. The length field plus its two marker bytes must equal the whole segment size.
  const std::vector<uint8_t> segment = MakePhotoshopThumbnailSegment(thumbnail, 160, 120);
  EXPECT_EQ(segment[1], 0xED);
  EXPECT_EQ(static_cast<size_t>(segment[2] << 8 | segment[3]) + 2, segment.size());
  const std::vector<uint64_t> at = FindAll(segment, thumbnail);
  ASSERT_EQ(at.size(), 1u);
  // "8BIM", resource 0x040C, empty name, size, then the 28-byte header.
  const std::vector<uint64_t> resource = FindAll(segment, {'8', 'B', 'I', 'M', 0x04, 0x0C});
  ASSERT_EQ(resource.size(), 1u);
  // Offsets after the signature: 4 for "8BIM", 2 for the resource id, 2 for the padded empty name
  // and 4 for the size make 12. The 28-byte header follows, then the thumbnail.
  EXPECT_EQ(at[0], resource[0] + 12 + 28);
  // The segment's total size must come out even.
  EXPECT_EQ(segment.size() % 2, 0u);

  // The kind is read from a note's "kind=" field. A note without that field gives an empty kind.
  EXPECT_EQ(ReachKindOf("kind=two-far, 640x480"), "two-far");
  EXPECT_EQ(ReachKindOf("640x480"), "");
}

}  // namespace
}  // namespace bw::testgen
