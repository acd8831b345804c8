// The fragmented card and its manifest are the ground truth of every rebuild
// test: each listed piece must hold exactly its part of the picture, on a
// cluster of the geometry the pictures were placed with.

#include "testgen/fragmented_card.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "testgen/file_bytes.h"
#include "testgen/image_encoder.h"
#include "testgen/run_program.h"
#include "testgen/sha256.h"
#include "testgen/textured_pixels.h"
#include "testgen/temp_folder.h"

namespace bw::testgen {
namespace {

// These tests only format cards, so the mkfs tools are all they need.
bool HaveFragmentedCardTools() {
  for (const char* tool : {"mkfs.fat", "mkfs.exfat"})
    if (!HaveProgram(tool)) return false;
  return true;
}

// A reformat of 0 means the card is not reformatted, and extras defaults to off.
struct TCardCase {
  const char* name;
  TCardFileSystem fileSystem;
  uint32_t clusterSize;
  TPartitionTable table;
  uint32_t reformat;
  bool extras = false;
};

class FragmentedCards : public ::testing::TestWithParam<TCardCase> {};

TEST_P(FragmentedCards, EveryPieceHoldsItsPartOfThePicture) {
  if (!HaveFragmentedCardTools()) GTEST_SKIP() << "needs dosfstools and exfatprogs";
  const TCardCase& c = GetParam();
  TTempFolder scratch;
  // A 40 MiB card with 40 pictures of 0.1 to 0.6 megapixels, 60% of them fragmented, built from
  // seed 11.
  TFragmentedCardRecipe recipe;
  recipe.format.fileSystem = c.fileSystem;
  recipe.format.clusterSize = c.clusterSize;
  recipe.format.diskSize = 40ull << 20;
  recipe.format.table = c.table;
  recipe.reformatClusterSize = c.reformat;
  recipe.extras = c.extras;
  recipe.fragmentedPercent = 60;
  recipe.minMegapixels = 0.1;
  recipe.maxMegapixels = 0.6;
  recipe.pictures = 40;
  recipe.seed = 11;
  const std::string image = scratch / "card.img";
  const TFragmentedCard card = MakeFragmentedCard(image, recipe);
  const std::vector<uint8_t> bytes = ReadWholeFile(image);
  ASSERT_EQ(bytes.size(), recipe.format.diskSize);
  EXPECT_EQ(card.placed.clusterSize, c.clusterSize);
  // After a reformat the formatted cluster size is the new one, while pieces stay on the clusters
  // of the placed geometry.
  EXPECT_EQ(card.formatted.clusterSize, c.reformat ? c.reformat : c.clusterSize);

  std::map<std::string, int> expects;
  std::set<std::string> gaps;
  // Each pair is the first and last cluster index of a piece, counted from the placed data start.
  std::vector<std::pair<uint64_t, uint64_t>> taken;  // clusters of every surviving piece
  for (const TPieceManifestEntry& e : card.pictures) {
    SCOPED_TRACE(e.name + " " + e.note);
    ++expects[e.expect];
    // The gap kind is read from "gap <kind>" in the note, and all five kinds must show up across
    // the card.
    for (const char* gap : {"zeros", "text", "random", "image-data", "picture-start"})
      if (e.note.find(std::string("gap ") + gap) != std::string::npos) gaps.insert(gap);
    ASSERT_FALSE(e.pieces.empty());
    uint64_t total = 0;
    for (size_t i = 0; i < e.pieces.size(); ++i) {
      const TPiece& p = e.pieces[i];
      // Files start on clusters; the frames of a clip lie inside one.
      if (e.expect != "film") {
        // The offset is measured from the placed geometry's data start, so this holds even on a
        // reformatted card.
        EXPECT_EQ((p.offset - card.placed.dataStart) % c.clusterSize, 0u) << "piece " << i;
      }
      // Every piece but the last is whole clusters; the last may end part way through one.
      if (i + 1 < e.pieces.size()) {
        EXPECT_EQ(p.length % c.clusterSize, 0u) << "piece " << i;
      }
      total += p.length;
    }
    EXPECT_EQ(total, e.length);
    const bool overwritten = e.note.find("overwritten") != std::string::npos;
    // For an overwritten entry the last piece is left out, and the hash and markers are checked
    // only for entries that were not overwritten.
    const std::vector<TPiece> surviving(e.pieces.begin(), e.pieces.end() - (overwritten ? 1 : 0));
    const std::vector<uint8_t> joined = JoinPieces(bytes, surviving);
    if (!overwritten) {
      EXPECT_EQ(Sha256Hex(joined.data(), joined.size()), e.sha256);
      // A whole picture starts with FF D8 and ends with FF D9.
      EXPECT_TRUE(joined[0] == 0xFF && joined[1] == 0xD8 && joined[e.length - 2] == 0xFF &&
                  joined[e.length - 1] == 0xD9);
    }
    // The saved, wide and film entries are exactly the single-piece ones. The rebuilt entries are
    // exactly those with two pieces and nothing overwritten.
    EXPECT_EQ(e.expect == "saved" || e.expect == "wide" || e.expect == "film",
              e.pieces.size() == 1);
    EXPECT_EQ(e.expect == "rebuilt", e.pieces.size() == 2 && !overwritten);
    if (e.expect == "film") continue;  // frames of one clip share clusters
    for (const TPiece& p : surviving)
      taken.emplace_back((p.offset - card.placed.dataStart) / c.clusterSize,
                         (p.offset + p.length - 1 - card.placed.dataStart) / c.clusterSize);
  }
  // No two pieces share a cluster.
  std::sort(taken.begin(), taken.end());
  // After sorting by first cluster, each range must start after the previous one ends: (10, 12)
  // followed by (12, 15) fails.
  for (size_t i = 1; i < taken.size(); ++i) EXPECT_GT(taken[i].first, taken[i - 1].second);

  EXPECT_GT(expects["saved"], 0);
  EXPECT_GT(expects["rebuilt"], 0);
  EXPECT_GT(expects["lost"], 0);
  EXPECT_EQ(gaps.size(), 5u);
  // Extras add exactly 6 wide entries and 12 film entries, and none without extras.
  EXPECT_EQ(expects["wide"], c.extras ? 6 : 0);
  EXPECT_EQ(expects["film"], c.extras ? 12 : 0);

  // The manifest keeps all of it.
  const std::string manifest = scratch / "card.tsv";
  // The round trip must keep the pieces, hash, expect label and note of every entry, in order.
  WritePieceManifest(manifest, card.Comments(), card.pictures);
  const std::vector<TPieceManifestEntry> read = ReadPieceManifest(manifest);
  ASSERT_EQ(read.size(), card.pictures.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].pieces, card.pictures[i].pieces);
    EXPECT_EQ(read[i].sha256, card.pictures[i].sha256);
    EXPECT_EQ(read[i].expect, card.pictures[i].expect);
    EXPECT_EQ(read[i].note, card.pictures[i].note);
  }
}

// The two reformat cases go from 4 KiB to 32 KiB clusters and from 32 KiB to 4 KiB.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FragmentedCards,
    ::testing::Values(
        TCardCase{"Fat32Small", TCardFileSystem::Fat32, 4096, TPartitionTable::None, 0},
        TCardCase{"Fat32Extras", TCardFileSystem::Fat32, 4096, TPartitionTable::None, 0, true},
        TCardCase{"Fat16Mbr", TCardFileSystem::Fat16, 4096, TPartitionTable::Mbr, 0},
        TCardCase{"ExFatGptLarge", TCardFileSystem::ExFat, 32768, TPartitionTable::Gpt, 0},
        TCardCase{"Fat32Reformatted", TCardFileSystem::Fat32, 4096, TPartitionTable::None, 32768},
        TCardCase{"ExFatReformattedMbr", TCardFileSystem::ExFat, 32768, TPartitionTable::Mbr,
                  4096}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GapBytes, EachKindLooksAsOnACard) {
  TImageRecipe recipe;
  recipe.width = 400;
  recipe.height = 300;
  recipe.fineTexture = true;
  const std::vector<uint8_t> foreign = EncodeImage(recipe);
  const size_t data = ImageDataStart(foreign);
  // ImageDataStart points just past the SOS segment. Its two marker bytes plus the 12 the length
  // counts put FF at data - 14, so data - 13 is the DA.
  ASSERT_EQ(foreign[data - 2 - 12 + 1], 0xDA);  // a 3-component SOS is 12 bytes long

  const std::vector<uint8_t> zeros = MakeGapBytes(TGapFill::Zeros, 4096, 1);
  EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](uint8_t b) { return b == 0; }));

  const std::vector<uint8_t> text = MakeGapBytes(TGapFill::Text, 4096, 2);
  ASSERT_EQ(text.size(), 4096u);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](uint8_t b) {
    return (b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n';
  }));

  // 64 KiB of random filler must hold all 256 byte values. (b & 0xFE) == 0xE0 matches both E0 and
  // E1, so no picture start may appear.
  const std::vector<uint8_t> random = MakeGapBytes(TGapFill::Random, 1 << 16, 3);
  std::set<uint8_t> values(random.begin(), random.end());
  EXPECT_EQ(values.size(), 256u);
  for (size_t i = 0; i + 3 < random.size(); ++i)
    EXPECT_FALSE(random[i] == 0xFF && random[i + 1] == 0xD8 && random[i + 2] == 0xFF &&
                 (random[i + 3] & 0xFE) == 0xE0);

  // An 8 KiB slice must appear exactly once in the foreign picture, after its image data starts
  // and before its last two bytes.
  const std::vector<uint8_t> middle = MakeGapBytes(TGapFill::ForeignImageData, 8192, 4, foreign);
  const std::vector<uint64_t> at = FindAll(foreign, middle);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_GT(at[0], data);
  EXPECT_LT(at[0] + middle.size(), foreign.size() - 2);

  // The picture-start fill is the foreign picture's first 4096 bytes.
  const std::vector<uint8_t> start = MakeGapBytes(TGapFill::ForeignPictureStart, 4096, 5, foreign);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), foreign.begin()));

  // A slice as long as the whole picture cannot fit inside its image data, and an empty foreign
  // picture gives nothing to cut from.
  EXPECT_THROW(MakeGapBytes(TGapFill::ForeignImageData, foreign.size(), 6, foreign),
               std::invalid_argument);
  EXPECT_THROW(MakeGapBytes(TGapFill::ForeignImageData, 16, 6, {}), std::invalid_argument);
}

// Share of 8x8 blocks whose green values span more than 96: stripes and
// edges inside a block, which noise on a gradient does not give.
double BlocksWithStrongDetail(const std::vector<uint8_t>& rgb, int width, int height) {
  // Green is byte 1 of each RGB triple. Partial blocks at the right and bottom edges are skipped,
  // so 640x480 gives 80 * 60 = 4800 blocks.
  int strong = 0, blocks = 0;
  for (int by = 0; by + 8 <= height; by += 8)
    for (int bx = 0; bx + 8 <= width; bx += 8, ++blocks) {
      int low = 255, high = 0;
      for (int y = by; y < by + 8; ++y)
        for (int x = bx; x < bx + 8; ++x) {
          const int v = rgb[(static_cast<size_t>(y) * width + x) * 3 + 1];
          low = std::min(low, v);
          high = std::max(high, v);
        }
      strong += high - low > 96;
    }
  return static_cast<double>(strong) / blocks;
}

// Plain pixels must show strong detail in under 1% of blocks and textured pixels in over 10%, for
// each of three seeds.
TEST(TexturedPictures, CarryFineDetailAndStayReproducible) {
  for (uint64_t seed : {1, 2, 3}) {
    EXPECT_LT(BlocksWithStrongDetail(MakePixels(640, 480, seed), 640, 480), 0.01);
    EXPECT_GT(BlocksWithStrongDetail(MakeTexturedPixels(640, 480, seed), 640, 480), 0.1);
  }
  const std::vector<uint8_t> textured = MakeTexturedPixels(640, 480, 1);
  EXPECT_EQ(MakeTexturedPixels(640, 480, 1), textured);
  // The same seed must give identical textured pixels and another seed different ones.
  EXPECT_NE(MakeTexturedPixels(640, 480, 2), textured);

  TImageRecipe recipe;
  recipe.width = 333;
  recipe.height = 217;
  const std::vector<uint8_t> smooth = EncodeImage(recipe);
  recipe.fineTexture = true;
  // With fine texture on, encoding must still give the same bytes each time, and they must differ
  // from the smooth encoding.
  EXPECT_EQ(EncodeImage(recipe), EncodeImage(recipe));
  EXPECT_NE(EncodeImage(recipe), smooth);
}

TEST(PieceManifest, PiecesAreReadBackOrRefused) {
  // Pieces are "offset:length" pairs joined by commas, and FormatPieces writes the same form.
  EXPECT_EQ(ParsePieces("0:10,4096:7"), (std::vector<TPiece>{{0, 10}, {4096, 7}}));
  EXPECT_EQ(FormatPieces({{12, 34}, {56, 78}}), "12:34,56:78");
  // Refused: an empty string, a missing length or offset, a non-number, a sign and a wrong
  // separator.
  for (const char* bad : {"", "12", "12:", ":5", "1:2,x:3", "-1:4", "1:2;3:4"})
    EXPECT_THROW(ParsePieces(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace bw::testgen
