// A picture in pieces must come back byte for byte from the clusters that
// hold it, whatever lies between its pieces, and nothing may be rebuilt from
// clusters that are not the picture's: a wrong rebuild is worse than none.

#include "engine/deep/fragment_rebuild.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "engine/deep/cluster_screen.h"
#include "testgen/file_bytes.h"
#include "testgen/fragmented_card.h"
#include "testgen/picture_generator.h"
#include "testgen/random_filler.h"
#include "testgen/run_program.h"
#include "testgen/sha256.h"

namespace bw {
namespace {

using Bytes = std::vector<uint8_t>;
using testgen::TGapFill;

// Builds a camera-style picture with an EXIF thumbnail and fine texture. The same seed and
// settings give the same bytes, so a test can place a picture, rebuild it and compare byte for
// byte; `restart` is the restart interval (0 for none) and `progressive` picks a progressive
// encoding.
Bytes Picture(int width, int height, uint64_t seed, int restart = 0, bool progressive = false) {
  testgen::TExifRecipe exif;
  exif.thumbnail = true;
  testgen::TPictureRecipe recipe = testgen::CameraPicture(exif, seed);
  recipe.width = width;
  recipe.height = height;
  recipe.fineTexture = true;
  recipe.restartInterval = restart;
  recipe.progressive = progressive;
  return testgen::MakePicture(recipe);
}

// Concatenates the volume's bytes over the given ranges, in the order given. The tests use this to
// turn a rebuild's pieces back into a file and compare it with the picture that was laid out.
Bytes Join(const Bytes& volume, const std::vector<TByteRange>& pieces) {
  Bytes bytes;
  for (const TByteRange& p : pieces)
    bytes.insert(bytes.end(), volume.begin() + static_cast<std::ptrdiff_t>(p.offset),
                 volume.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
  return bytes;
}

// A volume of `clusters` clusters of deleted data (random bytes) on which
// pictures are laid out cluster by cluster.
class TVolume {
 public:
  // Fills the whole volume from a seeded random source, so every byte that no later Put or Fill
  // overwrites is deleted data. The same seed gives the same volume, which keeps each case
  // repeatable.
  TVolume(uint32_t clusterSize, uint64_t clusters, uint64_t seed = 1)
      : clusterSize_(clusterSize), bytes_(clusterSize * clusters) {
    testgen::TSeededRandom random(seed);
    testgen::FillRandomWithoutPictureStarts(random, bytes_.data(), bytes_.size());
  }

  // Cluster k starts at byte k * clusterSize, because the grid built in Rebuild has its origin at
  // offset 0.
  uint64_t Offset(uint64_t cluster) const { return cluster * clusterSize_; }

  // Copies `data` to the start of `cluster` with no bounds check, so callers must keep
  // Offset(cluster) + data.size() within the volume. Data longer than one cluster runs on into the
  // following clusters.
  void Put(uint64_t cluster, const Bytes& data) {
    std::copy(data.begin(), data.end(),
              bytes_.begin() + static_cast<std::ptrdiff_t>(Offset(cluster)));
  }

  // Writes `picture` in pieces at `firsts`, piece i holding `counts[i]`
  // clusters (the last one the rest); returns the pieces.
  std::vector<TByteRange> PutInPieces(const Bytes& picture, const std::vector<uint64_t>& firsts,
                                      const std::vector<uint64_t>& counts) {
    // Only the last piece may end inside a cluster; the earlier ones fill whole clusters, as in a
    // file system's allocation.
    std::vector<TByteRange> pieces;
    uint64_t done = 0;
    for (size_t i = 0; i < firsts.size(); ++i) {
      // When `counts` has one entry fewer than `firsts`, the last piece takes whatever is left.
      // Example: a 10000-byte picture, 4096-byte clusters, firsts {4, 10}, counts {1}: 4096 bytes
      // go to cluster 4 and 5904 bytes to cluster 10.
      const uint64_t length = i < counts.size() ? counts[i] * clusterSize_ : picture.size() - done;
      Put(firsts[i], Bytes(picture.begin() + static_cast<std::ptrdiff_t>(done),
                           picture.begin() + static_cast<std::ptrdiff_t>(done + length)));
      pieces.push_back(TByteRange{Offset(firsts[i]), length});
      done += length;
    }
    return pieces;
  }

  // The gap bytes are seeded with the cluster index, so two gaps of the same kind hold different
  // bytes. `foreign` supplies another picture's bytes for the kinds that copy them.
  void Fill(uint64_t cluster, uint64_t count, TGapFill fill, const Bytes& foreign = {}) {
    Put(cluster, testgen::MakeGapBytes(fill, count * clusterSize_, cluster, foreign));
  }

  // Rebuilds the picture whose first byte is at `start`. The volume view and the grid both start
  // at 0 and cover every byte, so each returned range is directly an offset into Bytes_().
  TRebuildResult Rebuild(uint64_t start, const TOwnedRanges& owned = {},
                         const TRebuildLimits& limits = {},
                         std::span<const uint64_t> farHeads = {}) const {
    const TClusterGrid grid{0, clusterSize_, 0, bytes_.size()};
    return RebuildPicture(TVolumeView{0, bytes_}, grid, owned, start, limits, farHeads);
  }

  const Bytes& Bytes_() const { return bytes_; }
  // Rounds up: 10000 bytes at 4096 a cluster need 3 clusters.
  uint64_t Clusters(uint64_t bytes) const { return (bytes + clusterSize_ - 1) / clusterSize_; }

 private:
  uint32_t clusterSize_;
  Bytes bytes_;
};

struct TTwoPieceCase {
  const char* name;
  uint32_t clusterSize;
  TGapFill gap;
  uint64_t gapClusters;
  int restart;
};

class TwoPieces : public ::testing::TestWithParam<TTwoPieceCase> {};

// Lays out piece one at cluster 4 with 2/5 of the picture's clusters, then the gap, then the rest.
// The volume is sized at four times both pictures plus 64 clusters, so the layout fits inside it.
TEST_P(TwoPieces, ComeBackByteForByte) {
  const TTwoPieceCase& c = GetParam();
  const Bytes picture = Picture(1280, 960, 7, c.restart);
  const Bytes foreign = Picture(1024, 768, 8, c.restart);
  TVolume volume(c.clusterSize, 4 * (picture.size() + foreign.size()) / c.clusterSize + 64);
  const uint64_t clusters = volume.Clusters(picture.size());
  const uint64_t first = clusters * 2 / 5;  // clusters in the first piece
  TOwnedRanges owned;
  uint64_t gap = c.gapClusters;
  // For this case the gap is a whole foreign picture. Its bytes are added to `owned`, so the
  // rebuild treats them as another picture's and must step over all of its clusters.
  if (c.gap == TGapFill::ForeignPictureStart) {
    // Another picture, whole and known, lies between the pieces.
    volume.Put(4 + first, foreign);
    gap = volume.Clusters(foreign.size());
    owned.Add(volume.Offset(4 + first), foreign.size());
  } else {
    volume.Fill(4 + first, gap, c.gap, foreign);
  }
  // counts {first} leaves the second piece as the remainder, starting right after the gap.
  const std::vector<TByteRange> pieces = volume.PutInPieces(picture, {4, 4 + first + gap}, {first});

  // Requires the exact ranges laid out, not just a decodable result. Join then checks the bytes
  // themselves, and continuationsTried >= 1 shows a search after a break took place.
  const TRebuildResult result = volume.Rebuild(volume.Offset(4), owned);
  ASSERT_EQ(result.outcome, TRebuildOutcome::Rebuilt) << result.reason;
  EXPECT_EQ(result.pieces, pieces);
  EXPECT_EQ(Join(volume.Bytes_(), result.pieces), picture);
  EXPECT_GT(result.decodedBytes, 0u);
  EXPECT_GE(result.continuationsTried, 1u);
}

// Each gap kind is tried with 4096- and 32768-byte clusters and with restart intervals from none
// to 8. The test name is the case's `name`.
INSTANTIATE_TEST_SUITE_P(
    Gaps, TwoPieces,
    ::testing::Values(TTwoPieceCase{"Zeros", 4096, TGapFill::Zeros, 6, 0},
                      TTwoPieceCase{"Text", 4096, TGapFill::Text, 3, 0},
                      TTwoPieceCase{"Random", 4096, TGapFill::Random, 9, 0},
                      TTwoPieceCase{"ImageData", 4096, TGapFill::ForeignImageData, 7, 0},
                      TTwoPieceCase{"ImageDataRestart", 4096, TGapFill::ForeignImageData, 7, 4},
                      TTwoPieceCase{"AnotherPicture", 4096, TGapFill::ForeignPictureStart, 0, 0},
                      TTwoPieceCase{"CutPictureStart", 4096, TGapFill::ForeignPictureStart, 0, 1},
                      TTwoPieceCase{"ZerosLarge", 32768, TGapFill::Zeros, 2, 0},
                      TTwoPieceCase{"ImageDataLarge", 32768, TGapFill::ForeignImageData, 3, 0},
                      TTwoPieceCase{"RandomLargeRestart", 32768, TGapFill::Random, 1, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// With a = b = clusters / 3, the pieces sit at clusters 10, 10+a+5 and 10+a+5+b+4. Example: 90
// clusters give pieces at 10, 45 and 79, with random bytes in 40..44 and zeros in 75..78.
TEST(Rebuild, ThreePiecesAndPiecesFurtherOn) {
  const Bytes picture = Picture(1280, 960, 11);
  const Bytes foreign = Picture(1024, 768, 12);
  TVolume volume(4096, 700);
  const uint64_t clusters = volume.Clusters(picture.size());
  // Piece 1, random, piece 2, zeros, piece 3.
  const uint64_t a = clusters / 3, b = clusters / 3;
  volume.Fill(10 + a, 5, TGapFill::Random);
  volume.Fill(10 + a + 5 + b, 4, TGapFill::Zeros);
  const std::vector<TByteRange> three =
      volume.PutInPieces(picture, {10, 10 + a + 5, 10 + a + 5 + b + 4}, {a, b});
  TRebuildResult result = volume.Rebuild(volume.Offset(10));
  ASSERT_EQ(result.outcome, TRebuildOutcome::Rebuilt) << result.reason;
  EXPECT_EQ(result.pieces, three);

  // The continuation lies behind image data of another picture: the nearest
  // clusters are tried and refused first.
  TVolume far(4096, 700, 2);
  // Twenty clusters of another picture's image data follow the break. They are the nearest
  // candidates, and they must be refused before the rest at 300+a+20 is found.
  far.Fill(300 + a, 20, TGapFill::ForeignImageData, foreign);
  const std::vector<TByteRange> two = far.PutInPieces(picture, {300, 300 + a + 20}, {a});
  result = far.Rebuild(far.Offset(300));
  ASSERT_EQ(result.outcome, TRebuildOutcome::Rebuilt) << result.reason;
  EXPECT_EQ(result.pieces, two);
}

// Covers the outcomes other than a simple rebuild on one volume: Whole, NotRebuildable, GivenUp, a
// progressive rebuild, and a continuation blocked by owned bytes.
TEST(Rebuild, NothingComesFromWhatIsNotThePicture) {
  const Bytes picture = Picture(1024, 768, 21);
  const Bytes progressive = Picture(1024, 768, 22, 0, true);
  TVolume volume(4096, 600);
  const uint64_t clusters = volume.Clusters(picture.size());

  // Whole: one piece, found as it lies.
  volume.Put(10, picture);
  TRebuildResult result = volume.Rebuild(volume.Offset(10));
  EXPECT_EQ(result.outcome, TRebuildOutcome::Whole);
  EXPECT_EQ(result.pieces, (std::vector<TByteRange>{{volume.Offset(10), picture.size()}}));
  // 512 bytes into the picture there is no picture start, so no rebuild may begin there.
  EXPECT_EQ(volume.Rebuild(volume.Offset(10) + 512).outcome, TRebuildOutcome::NotRebuildable);

  // The continuation overwritten: given up, nothing added.
  const std::vector<TByteRange> lost =
      volume.PutInPieces(picture, {100, 100 + clusters / 2 + 3}, {clusters / 2});
  // Random bytes overwrite the second piece and the clusters after it. A give-up must return no
  // pieces and must say why.
  volume.Fill(100 + clusters / 2 + 3, clusters, TGapFill::Random);
  result = volume.Rebuild(volume.Offset(100));
  EXPECT_EQ(result.outcome, TRebuildOutcome::GivenUp);
  EXPECT_TRUE(result.pieces.empty());
  EXPECT_FALSE(result.reason.empty());

  // A progressive picture in pieces has a search of its own.
  const uint64_t half = volume.Clusters(progressive.size()) / 2;
  const std::vector<TByteRange> progressivePieces =
      volume.PutInPieces(progressive, {300, 300 + half + 2}, {half});
  // Zeros go into the two clusters between the halves only after the pieces are written; they
  // touch neither piece.
  volume.Fill(300 + half, 2, TGapFill::Zeros);
  result = volume.Rebuild(volume.Offset(300));
  EXPECT_EQ(result.outcome, TRebuildOutcome::Rebuilt) << result.reason;
  EXPECT_EQ(result.pieces, progressivePieces);

  // The continuation lies in clusters a whole picture owns: not used.
  const std::vector<TByteRange> pieces =
      volume.PutInPieces(picture, {450, 450 + clusters / 2 + 2}, {clusters / 2});
  volume.Fill(450 + clusters / 2, 2, TGapFill::Zeros);
  TOwnedRanges owned;
  // Ten owned bytes inside the second piece's first cluster are enough to bar it. Without `owned`,
  // the same layout rebuilds to exactly these pieces.
  owned.Add(pieces[1].offset + 100, 10);
  result = volume.Rebuild(volume.Offset(450), owned);
  EXPECT_NE(result.outcome, TRebuildOutcome::Rebuilt);
  EXPECT_EQ(volume.Rebuild(volume.Offset(450)).pieces, pieces);
}

// The rest of a picture far behind its break, or before its start, comes
// from the heads of runs of image data anywhere on the volume, nearest first;
// a limit that leaves heads untried ends in the picture given up.
TEST(Rebuild, ContinuationsAnywhereComeFromTheHeads) {
  const Bytes picture = Picture(1024, 768, 41);
  const Bytes foreign = Picture(1024, 768, 42);
  // `half` is half of the whole clusters (floor division, unlike Clusters). With 16 screened
  // clusters, the 40 foreign clusters after the break put the rest out of reach of the near
  // search.
  const uint64_t half = (picture.size() / 4096) / 2;
  TRebuildLimits limits;
  limits.screenedClusters = 16;
  for (const bool below : {false, true}) {
    SCOPED_TRACE(below ? "below the start" : "far behind the break");
    TVolume volume(4096, 3000);
    // In one pass the rest lies far after the start (100 then 2500); in the other it lies before
    // it (2000 then 300). Each rest is preceded by 30 foreign clusters, so the rest heads a run of
    // its own.
    const uint64_t start = below ? 2000 : 100, rest = below ? 300 : 2500;
    volume.Fill(start + half, 40, TGapFill::ForeignImageData, foreign);
    volume.Fill(rest - 30, 30, TGapFill::ForeignImageData, foreign);
    const std::vector<TByteRange> pieces = volume.PutInPieces(picture, {start, rest}, {half});
    const uint64_t s = volume.Offset(start);
    // Without heads, neither position of the rest can be found under these limits.
    EXPECT_EQ(volume.Rebuild(s, {}, limits).outcome, TRebuildOutcome::GivenUp);

    // Heads of the foreign runs and of the rest, in volume order.
    std::vector<uint64_t> heads = {volume.Offset(start + half), volume.Offset(rest - 30),
                                   volume.Offset(rest)};
    std::sort(heads.begin(), heads.end());
    TRebuildResult result = volume.Rebuild(s, {}, limits, heads);
    EXPECT_EQ(result.outcome, TRebuildOutcome::Rebuilt) << result.reason;
    EXPECT_EQ(result.pieces, pieces);
    EXPECT_FALSE(result.limitReached);

    // The rest among heads left untried.
    TRebuildLimits few = limits;
    // With one far candidate, only the nearest head is tried. In both passes that is the foreign
    // run at start+half: 100+half against 2470 and 2500, or 2000+half against 270 and 300. The
    // rest is never reached.
    few.farCandidates = 1;
    result = volume.Rebuild(s, {}, few, heads);
    EXPECT_EQ(result.outcome, TRebuildOutcome::GivenUp);
    EXPECT_TRUE(result.limitReached);
    EXPECT_NE(result.reason.find("limit"), std::string::npos) << result.reason;
  }
}

TEST(Rebuild, LimitsEndTheSearch) {
  const Bytes picture = Picture(1024, 768, 31);
  const Bytes foreign = Picture(1024, 768, 32);
  TVolume volume(4096, 400);
  // `first` holds half the picture's clusters, and six foreign clusters follow it, so the
  // continuation is the seventh cluster after the break.
  const uint64_t first = volume.Clusters(picture.size()) / 2;
  volume.Fill(10 + first, 6, TGapFill::ForeignImageData, foreign);
  const std::vector<TByteRange> pieces = volume.PutInPieces(picture, {10, 10 + first + 6}, {first});
  // Checks that the default limits do rebuild this layout, so each failure below comes from the
  // one limit changed.
  ASSERT_EQ(volume.Rebuild(volume.Offset(10)).pieces, pieces);

  TRebuildLimits fewClusters;
  fewClusters.screenedClusters = 4;  // the continuation is the 7th behind the break
  TRebuildResult result = volume.Rebuild(volume.Offset(10), {}, fewClusters);
  EXPECT_EQ(result.outcome, TRebuildOutcome::GivenUp);
  // Clusters are counted per break tried, so the total is bounded by 4 for each break candidate.
  EXPECT_LE(result.clustersScreened, 4 * fewClusters.breakCandidates);

  TRebuildLimits near;
  // A search distance of four clusters stops short of the continuation, seven clusters on.
  near.searchDistance = 4 * 4096;
  EXPECT_EQ(volume.Rebuild(volume.Offset(10), {}, near).outcome, TRebuildOutcome::GivenUp);

  TRebuildLimits littleDecoding;
  littleDecoding.decodedBytes = picture.size() / 2;
  result = volume.Rebuild(volume.Offset(10), {}, littleDecoding);
  EXPECT_EQ(result.outcome, TRebuildOutcome::GivenUp);
  EXPECT_NE(result.reason.find("limit"), std::string::npos) << result.reason;
  // Decoding may overshoot its limit, but by no more than two clusters' worth of bytes.
  EXPECT_LE(result.decodedBytes, littleDecoding.decodedBytes + 2 * 4096);
  EXPECT_TRUE(result.limitReached);

  TRebuildLimits oneBreak;
  oneBreak.breakCandidates = 1;
  EXPECT_LE(volume.Rebuild(volume.Offset(10), {}, oneBreak).breaksTried, 1u);
}

// One generated card: file system, cluster size, disk size in bytes, picture size range in
// megapixels and seed.
struct TCardCase {
  const char* name;
  testgen::TCardFileSystem fileSystem;
  uint32_t clusterSize;
  uint64_t size;
  double minMegapixels, maxMegapixels;
  uint64_t seed;
  testgen::TPartitionTable table = testgen::TPartitionTable::None;
  uint32_t reformat = 0;
};

class GeneratedCards : public ::testing::TestWithParam<TCardCase> {};

// Pictures are taken in the order of their first byte, and each one that
// comes back owns its clusters from then on, as in a scan.
TEST_P(GeneratedCards, EveryTwoPiecePictureComesBackAndNoneWrong) {
  const TCardCase& c = GetParam();
  if (!testgen::HaveProgram("mkfs.fat") || !testgen::HaveProgram("mkfs.exfat"))
    GTEST_SKIP() << "needs dosfstools and exfatprogs";
  // The process id in the file name keeps parallel runs apart. TRemove deletes the image when the
  // test leaves scope, including after a failed ASSERT.
  const std::string image = (std::filesystem::path(::testing::TempDir()) /
                             ("rebuild-" + std::to_string(getpid()) + ".img"))
                                .string();
  struct TRemove {
    std::string path;
    ~TRemove() { std::filesystem::remove(path); }
  } remove{image};
  testgen::TFragmentedCardRecipe recipe;
  recipe.format.fileSystem = c.fileSystem;
  recipe.format.clusterSize = c.clusterSize;
  recipe.format.diskSize = c.size;
  recipe.fragmentedPercent = 50;
  recipe.minMegapixels = c.minMegapixels;
  recipe.maxMegapixels = c.maxMegapixels;
  recipe.seed = c.seed;
  const testgen::TFragmentedCard card = testgen::MakeFragmentedCard(image, recipe);
  const Bytes bytes = testgen::ReadWholeFile(image);
  // The grid starts at the card's data area, and its end lies clusterCount clusters after that
  // start.
  const TClusterGrid grid{
      card.placed.dataStart, card.placed.clusterSize, card.placed.dataStart,
      card.placed.dataStart + card.placed.clusterCount * card.placed.clusterSize};

  std::vector<const testgen::TPieceManifestEntry*> order;
  for (const testgen::TPieceManifestEntry& e : card.pictures) order.push_back(&e);
  // Pictures are rebuilt in order of their first byte, as a scan would meet them. Each result's
  // ranges go into `owned`, so later pictures cannot reuse those clusters.
  std::sort(order.begin(), order.end(),
            [](auto* a, auto* b) { return a->pieces[0].offset < b->pieces[0].offset; });
  TOwnedRanges owned;
  std::map<std::string, std::map<std::string, int>> tally;
  for (const testgen::TPieceManifestEntry* e : order) {
    SCOPED_TRACE(e->name + " (" + e->note + ")");
    const TRebuildResult result =
        RebuildPicture(TVolumeView{0, bytes}, grid, owned, e->pieces[0].offset);
    // Counts outcomes for each expectation in the manifest; the counts are printed after the loop.
    ++tally[e->expect][RebuildOutcomeName(result.outcome)];
    if (result.outcome == TRebuildOutcome::Whole || result.outcome == TRebuildOutcome::Rebuilt) {
      const Bytes joined = Join(bytes, result.pieces);
      // Any Whole or Rebuilt result must match the manifest's SHA-256. A result that decodes but
      // holds other bytes fails here.
      ASSERT_EQ(testgen::Sha256Hex(joined.data(), joined.size()), e->sha256) << "a wrong rebuild";
      EXPECT_EQ(result.pieces.size(), e->pieces.size());
      for (const TByteRange& p : result.pieces) owned.Add(p.offset, p.length);
    }
    if (e->expect == "saved") {
      EXPECT_EQ(result.outcome, TRebuildOutcome::Whole) << result.reason;
    } else if (e->expect == "lost") {
      // A lost picture may come back Whole or be given up, but it must not be rebuilt from other
      // clusters.
      EXPECT_NE(result.outcome, TRebuildOutcome::Rebuilt);
    } else if (e->expect == "rebuilt") {
      // The header must lie in the first piece: a break inside it is not searched.
      const Bytes first(
          bytes.begin() + static_cast<std::ptrdiff_t>(e->pieces[0].offset),
          bytes.begin() + static_cast<std::ptrdiff_t>(e->pieces[0].offset + e->pieces[0].length));
      // A rebuilt outcome is required only when the first piece alone holds a well-formed segment
      // chain.
      if (CheckSegmentChain(first).status == TChainStatus::WellFormed) {
        EXPECT_EQ(result.outcome, TRebuildOutcome::Rebuilt) << result.reason;
      }
    }
  }
  for (const auto& [expect, outcomes] : tally) {
    std::string line = expect + ":";
    for (const auto& [outcome, count] : outcomes)
      line += " " + outcome + " " + std::to_string(count);
    std::printf("%s\n", line.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, GeneratedCards,
    ::testing::Values(TCardCase{"Fat32SmallClustersFormattedAgain", testgen::TCardFileSystem::Fat32,
                                4096, 40ull << 20, 0.2, 1.5, 3, testgen::TPartitionTable::Mbr,
                                32768},
                      TCardCase{"ExFatLargeClusters", testgen::TCardFileSystem::ExFat, 32768,
                                64ull << 20, 0.5, 3, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The image data comes from a picture with restart interval 2, so its clusters hold restart
// markers. Its data must be at least 4096 bytes long for the span to hold.
TEST(ClusterScreen, TellsImageDataFromWhatCannotBeIt) {
  const Bytes picture = Picture(640, 480, 41, 2);
  const size_t data = testgen::ImageDataStart(picture);
  const std::span<const uint8_t> imageData(picture.data() + data, 4096);
  Bytes text = testgen::MakeGapBytes(TGapFill::Text, 4096, 1);
  Bytes random = testgen::MakeGapBytes(TGapFill::Random, 4096, 2);
  Bytes end(imageData.begin(), imageData.begin() + 1000);
  end.insert(end.end(), {0xFF, 0xD9});
  end.resize(4096, 0);  // what lies behind a picture's end is not looked at
  Bytes restartsOutOfOrder(imageData.begin(), imageData.end());
  // Only the second restart marker is changed: `++seen` runs only after a marker is found. XOR
  // 0x04 moves its number by four (D1 becomes D5), which breaks the marker order.
  for (size_t i = 0, seen = 0; i + 1 < restartsOutOfOrder.size(); ++i)
    if (restartsOutOfOrder[i] == 0xFF && (restartsOutOfOrder[i + 1] & 0xF8) == 0xD0 && ++seen == 2)
      restartsOutOfOrder[i + 1] ^= 0x04;
  Bytes start(imageData.begin(), imageData.end());
  // An FF D8 pair inside image data marks a new picture's start.
  start[100] = 0xFF;
  start[101] = 0xD8;
  const Bytes zeros(4096, 0);
  struct TCase {
    const char* name;
    std::span<const uint8_t> bytes;
    TScreenVerdict verdict;
  };
  const std::vector<TCase> cases{
      {"image data", imageData, TScreenVerdict::Passes},
      {"the end of a picture", end, TScreenVerdict::Passes},
      {"zeros", zeros, TScreenVerdict::Constant},
      {"text", text, TScreenVerdict::LowEntropy},
      {"random bytes", random, TScreenVerdict::BadMarker},
      {"restarts out of order", restartsOutOfOrder, TScreenVerdict::BadMarker},
      {"a picture start", start, TScreenVerdict::PictureStart},
  };
  for (const TCase& c : cases) EXPECT_EQ(ScreenCluster(c.bytes), c.verdict) << c.name;
}

// Ranges are half-open. A range that touches another merges with it, and a zero-length range
// neither adds nor overlaps.
TEST(OwnedRanges, MergeAndOverlap) {
  TOwnedRanges owned;
  owned.Add(100, 50);   // [100, 150)
  owned.Add(300, 100);  // [300, 400)
  owned.Add(150, 10);   // touches the first: [100, 160)
  owned.Add(0, 0);
  EXPECT_EQ(owned.Count(), 2u);
  struct TCase {
    uint64_t offset, length;
    bool overlaps;
  };
  for (const TCase& c : {TCase{0, 100, false}, TCase{0, 101, true}, TCase{159, 1, true},
                         TCase{160, 140, false}, TCase{250, 51, true}, TCase{399, 10, true},
                         TCase{400, 10, false}, TCase{120, 0, false}, TCase{50, 1000, true}})
    EXPECT_EQ(owned.Overlaps(c.offset, c.length), c.overlaps) << c.offset << "+" << c.length;
  // [140, 340) touches [100, 160) and [300, 400), so all three merge into [100, 400).
  owned.Add(140, 200);  // bridges both
  EXPECT_EQ(owned.Count(), 1u);
  EXPECT_TRUE(owned.Overlaps(399, 1));
  EXPECT_FALSE(owned.Overlaps(400, 1));
}

}  // namespace
}  // namespace bw
