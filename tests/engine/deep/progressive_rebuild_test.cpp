// A progressive picture in pieces must come back byte for byte wherever its
// break falls (the DC scan, an AC scan, the last scan) and wherever its
// continuation lies (right behind the break, far away, below it); nothing
// may be rebuilt from what is not the picture, shots of one scene above all.

#include "engine/deep/progressive_rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/deep/cluster_map.h"
#include "engine/deep/coefficient_bits.h"
#include "engine/deep/jpeg_probe.h"
#include "engine/deep/progressive_walker.h"
#include "testgen/fragmented_card.h"
#include "testgen/image_encoder.h"
#include "testgen/random_filler.h"
#include "testgen/reach_card.h"
#include "testgen/seeded_random.h"
#include "testgen/textured_pixels.h"

namespace bw {
namespace {

using ProgBytes = std::vector<uint8_t>;

ProgBytes ProgressivePicture(int width, int height, uint64_t seed, int restart = 0,
                             bool greyscale = false, bool textured = true) {
  testgen::TImageRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.quality = 85;
  recipe.progressive = true;
  recipe.restartInterval = restart;
  recipe.seed = seed;
  recipe.fineTexture = textured;
  recipe.greyscale = greyscale;
  return testgen::EncodeImage(recipe);
}

// Walks `jpeg` handed over in units of `unit` bytes.
TWalkStatus WalkWhole(const ProgBytes& jpeg, size_t unit, std::string& problem) {
  const TSegmentChain chain = CheckSegmentChain(jpeg);
  std::vector<std::span<const uint8_t>> units;
  for (size_t at = 0; at < jpeg.size(); at += unit)
    units.push_back(std::span<const uint8_t>(jpeg).subspan(at, std::min(unit, jpeg.size() - at)));
  TProgressiveWalker walker(std::span<const uint8_t>(jpeg).first(chain.imageDataOffset), chain,
                            [&](size_t i) { return i < units.size() ? units[i] : std::span<const uint8_t>(); });
  if (!walker.Supported()) {
    problem = walker.Why();
    return TWalkStatus::Broken;
  }
  walker.Start(chain.imageDataOffset / unit, chain.imageDataOffset % unit);
  const TWalkStatus status = walker.Run();
  problem = walker.Problem();
  if (status == TWalkStatus::Finished &&
      walker.State().stream != jpeg.size() - chain.imageDataOffset)
    problem = "the walk did not end at the end marker";
  return status;
}

TEST(ProgressiveWalk, WholePicturesWalkToTheirEndAndDamagedOnesDoNot) {
  struct TCase {
    const char* name;
    ProgBytes jpeg;
  };
  const TCase cases[] = {
      {"colour", ProgressivePicture(320, 240, 3)},
      {"odd size", ProgressivePicture(197, 131, 4)},
      {"greyscale", ProgressivePicture(256, 160, 5, 0, true)},
      {"restart every 3 MCUs", ProgressivePicture(256, 160, 6, 3)},
  };
  for (const TCase& c : cases) {
    for (const size_t unit : {size_t{512}, size_t{4096}, c.jpeg.size()}) {
      std::string problem;
      EXPECT_EQ(WalkWhole(c.jpeg, unit, problem), TWalkStatus::Finished)
          << c.name << ", units of " << unit << ": " << problem;
    }
    // Damage in any scan: bytes gone from its middle.
    const std::vector<testgen::TScanData> scans = testgen::ScanDataRanges(c.jpeg);
    for (size_t s = 0; s < scans.size(); ++s) {
      if (scans[s].end - scans[s].begin < 64) continue;
      ProgBytes cut = c.jpeg;
      const size_t middle = (scans[s].begin + scans[s].end) / 2;
      cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(middle),
                cut.begin() + static_cast<std::ptrdiff_t>(middle + 7));
      std::string problem;
      const std::span<const uint8_t> whole[] = {cut};
      const TWalkStatus status = WalkWhole(cut, 4096, problem);
      // A refining scan's bits hold little structure: some damage there
      // decodes in step, for libjpeg too. Every first scan finds it.
      if (s < 2) {
        EXPECT_NE(status, TWalkStatus::Finished) << c.name << ", scan " << s;
      }
      EXPECT_TRUE(status != TWalkStatus::Finished || ProbeJpeg(whole).Whole())
          << c.name << ", scan " << s << ": libjpeg finds what the walk does not";
    }
    // The end marker before the last scans.
    ProgBytes early(c.jpeg.begin(), c.jpeg.begin() + static_cast<std::ptrdiff_t>(scans[3].end));
    early.push_back(0xFF);
    early.push_back(0xD9);
    std::string problem;
    EXPECT_EQ(WalkWhole(early, 4096, problem), TWalkStatus::Broken) << c.name;
    EXPECT_NE(problem.find("last bits"), std::string::npos) << problem;
  }
}

TEST(ProgressiveWalk, CoefficientBitsComeOnceAndInOrder) {
  struct TScan {
    std::vector<int> components;
    int ss, se, ah, al;
    bool fits;
  };
  // A usual script for three components, then scans that do not follow on.
  const std::vector<TScan> script = {
      {{0, 1, 2}, 0, 0, 0, 1, true},  {{0}, 1, 5, 0, 2, true},   {{2}, 1, 63, 0, 1, true},
      {{1}, 1, 63, 0, 1, true},       {{0}, 6, 63, 0, 2, true},  {{0}, 1, 63, 2, 1, true},
      {{0, 1, 2}, 0, 0, 1, 0, true},  {{2}, 1, 63, 1, 0, true},  {{1}, 1, 63, 1, 0, true},
      {{0}, 1, 63, 1, 0, true},
  };
  TCoefficientBits bits(3);
  for (size_t i = 0; i < script.size(); ++i) {
    const TScan& s = script[i];
    EXPECT_EQ(bits.Complete(), false) << "before scan " << i;
    EXPECT_EQ(bits.Apply(s.components, s.ss, s.se, s.ah, s.al), "") << "scan " << i;
  }
  EXPECT_TRUE(bits.Complete());

  const std::vector<TScan> wrong = {
      {{0}, 1, 5, 0, 2, false},        // AC before DC
      {{0, 1}, 1, 5, 0, 2, false},     // AC of two components
      {{0, 1, 2}, 0, 0, 1, 0, false},  // refining what nothing brought
      {{0, 1, 2}, 0, 5, 0, 0, false},  // DC with AC
      {{3}, 0, 0, 0, 0, false},        // a component the frame lacks
  };
  for (const TScan& s : wrong) {
    TCoefficientBits fresh(3);
    EXPECT_NE(fresh.Apply(s.components, s.ss, s.se, s.ah, s.al), "");
  }
  TCoefficientBits twice(3);
  ASSERT_EQ(twice.Apply(script[0].components, 0, 0, 0, 1), "");
  EXPECT_NE(twice.Apply(script[0].components, 0, 0, 0, 1), "");  // the same bits again
  EXPECT_NE(twice.Apply(script[0].components, 0, 0, 2, 1), "");  // a bit skipped
  EXPECT_NE(twice.Apply(std::vector<int>{0}, 1, 63, 1, 0), "");  // refining bits not brought
}

// A volume of random bytes (deleted data that cannot be image data) on
// which pictures are laid out cluster by cluster.
class TProgVolume {
 public:
  TProgVolume(uint32_t clusterSize, uint64_t clusters, uint64_t seed = 1)
      : clusterSize_(clusterSize), bytes_(clusterSize * clusters) {
    testgen::TSeededRandom random(seed);
    testgen::FillRandomWithoutPictureStarts(random, bytes_.data(), bytes_.size());
  }

  uint64_t Offset(uint64_t cluster) const { return cluster * clusterSize_; }
  uint64_t Clusters(uint64_t bytes) const { return (bytes + clusterSize_ - 1) / clusterSize_; }

  void Put(uint64_t cluster, std::span<const uint8_t> data) {
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(Offset(cluster)));
  }

  // Piece i (`counts[i]` clusters, the last one the rest) at `firsts[i]`.
  std::vector<TByteRange> PutInPieces(const ProgBytes& picture, const std::vector<uint64_t>& firsts,
                                      const std::vector<uint64_t>& counts) {
    std::vector<TByteRange> pieces;
    uint64_t done = 0;
    for (size_t i = 0; i < firsts.size(); ++i) {
      const uint64_t length = i < counts.size() ? counts[i] * clusterSize_ : picture.size() - done;
      Put(firsts[i], std::span<const uint8_t>(picture).subspan(done, length));
      pieces.push_back(TByteRange{Offset(firsts[i]), length});
      done += length;
    }
    return pieces;
  }

  // Where runs of image data begin, as the first pass's cluster map finds them.
  std::vector<uint64_t> Heads() const {
    TClusterMap map(0, clusterSize_, 0, bytes_.size(), kContinuationClasses);
    TClusterMapFiller filler(map);
    filler.Fill(bytes_, 0);
    std::vector<uint64_t> heads;
    for (const TRunHead& head : ListContinuationHeads(map)) heads.push_back(head.offset);
    return heads;
  }

  // Through a window of `window` clusters around the start: the rest is
  // read from outside it, as on a real volume.
  TRebuildResult Rebuild(uint64_t cluster, const TRebuildLimits& limits,
                         const TOwnedRanges& owned = {}, uint64_t window = 64) const {
    const TClusterGrid grid{0, clusterSize_, 0, bytes_.size()};
    const uint64_t from = Offset(cluster);
    const uint64_t length = std::min<uint64_t>(window * clusterSize_, bytes_.size() - from);
    TRebuildSource source(
        TVolumeView{from, std::span<const uint8_t>(bytes_).subspan(from, length)}, bytes_.size(),
        [this](uint64_t offset, uint8_t* into, size_t n) {
          n = static_cast<size_t>(std::min<uint64_t>(n, bytes_.size() - offset));
          std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, into);
          return n;
        });
    const std::vector<uint64_t> heads = Heads();
    return RebuildProgressive(source, grid, owned, from, limits, heads);
  }

  ProgBytes Join(const std::vector<TByteRange>& pieces) const {
    ProgBytes out;
    for (const TByteRange& p : pieces)
      out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(p.offset),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
    return out;
  }

 private:
  uint32_t clusterSize_;
  ProgBytes bytes_;
};

// The cluster count of a first piece that ends inside scan `scan` (counted
// from the end when negative).
uint64_t CutInScan(const ProgBytes& jpeg, int scan, uint32_t clusterSize) {
  const std::vector<testgen::TScanData> scans = testgen::ScanDataRanges(jpeg);
  const testgen::TScanData& s = scans[static_cast<size_t>(scan < 0 ? static_cast<int>(scans.size()) + scan : scan)];
  const uint64_t first = s.begin / clusterSize + 1, last = (s.end - 1) / clusterSize;
  if (first > last) throw std::invalid_argument("no cluster boundary falls in that scan");
  return (first + last) / 2;
}

enum class TPlace { Near, Far, Below };

struct TProgCase {
  const char* name;
  uint32_t clusterSize;
  std::vector<int> breakScans;     // one per break
  std::vector<TPlace> places;      // of each piece behind the first
  bool foreignDataInGap = false;   // image data of another progressive picture behind the break
  bool smooth = false;             // scans of far fewer than 8 bits a byte
};

class ProgressivePieces : public ::testing::TestWithParam<TProgCase> {};

TEST_P(ProgressivePieces, ComeBackByteForByte) {
  const TProgCase& c = GetParam();
  const ProgBytes picture = ProgressivePicture(480, 360, 31, 0, false, !c.smooth);
  const ProgBytes foreign = ProgressivePicture(480, 360, 32);
  TProgVolume volume(c.clusterSize, 1200);
  std::vector<uint64_t> cuts;
  for (const int scan : c.breakScans) cuts.push_back(CutInScan(picture, scan, c.clusterSize));
  std::vector<uint64_t> counts;
  uint64_t done = 0;
  for (const uint64_t cut : cuts) {
    counts.push_back(cut - done);
    done = cut;
  }
  const uint64_t rest = volume.Clusters(picture.size()) - done;
  std::vector<uint64_t> firsts = {500};
  uint64_t end = 500 + counts[0];
  for (size_t i = 0; i < c.places.size(); ++i) {
    const uint64_t length = i + 1 < counts.size() ? counts[i + 1] : rest;
    uint64_t at = 0;
    if (c.places[i] == TPlace::Near) {
      at = end + 3;
      if (c.foreignDataInGap && i == 0) {
        // Another picture's image data right behind the break.
        volume.Put(end, testgen::MakeGapBytes(testgen::TGapFill::ForeignImageData,
                                              6 * c.clusterSize, 1, foreign));
        at = end + 6;
      }
    } else if (c.places[i] == TPlace::Far) {
      at = end + 300 + 40 * i;
    } else {
      at = 100 + 120 * i;
    }
    firsts.push_back(at);
    end = at + length;
  }
  const std::vector<TByteRange> pieces = volume.PutInPieces(picture, firsts, counts);
  TRebuildLimits limits;
  limits.screenedClusters = 64;  // "far" lies beyond the clusters looked at behind a break
  const TRebuildResult result = volume.Rebuild(500, limits);
  ASSERT_EQ(result.outcome, TRebuildOutcome::Rebuilt) << result.reason;
  EXPECT_EQ(result.pieces, pieces);
  EXPECT_EQ(volume.Join(result.pieces), picture);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, ProgressivePieces,
    ::testing::Values(
        TProgCase{"DcScanNear", 1024, {0}, {TPlace::Near}},
        TProgCase{"AcScanNearBehindForeignImageData", 2048, {2}, {TPlace::Near}, true},
        TProgCase{"LastScanFar", 4096, {-1}, {TPlace::Far}},
        TProgCase{"AcScanBelow", 2048, {4}, {TPlace::Below}},
        TProgCase{"DcScanFar", 1024, {0}, {TPlace::Far}},
        TProgCase{"ThreePiecesNearThenBelow", 2048, {1, -1}, {TPlace::Near, TPlace::Below}},
        TProgCase{"ThreePiecesFarThenNear", 2048, {0, 5}, {TPlace::Far, TPlace::Near}},
        TProgCase{"SmoothPictureDcScanNear", 1024, {0}, {TPlace::Near}, false, true},
        TProgCase{"SmoothPictureLastScanBelow", 4096, {-1}, {TPlace::Below}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressiveRebuild, WholeOrNotOurs) {
  const ProgBytes picture = ProgressivePicture(480, 360, 41);
  TProgVolume volume(2048, 400);
  volume.Put(20, picture);
  TRebuildResult result = volume.Rebuild(20, {});
  EXPECT_EQ(result.outcome, TRebuildOutcome::Whole) << result.reason;
  EXPECT_EQ(result.pieces, (std::vector<TByteRange>{{volume.Offset(20), picture.size()}}));

  // Its continuation overwritten: given up, nothing added.
  const uint64_t half = volume.Clusters(picture.size()) / 2;
  volume.PutInPieces(picture, {200, 200 + half + 2}, {half});
  volume.Put(200 + half + 2, ProgBytes(volume.Clusters(picture.size()) * 2048, 0));
  result = volume.Rebuild(200, {});
  EXPECT_EQ(result.outcome, TRebuildOutcome::GivenUp);
  EXPECT_TRUE(result.pieces.empty());
  EXPECT_FALSE(result.reason.empty());

  // A bound that stops the search gives the picture up with a reason.
  TProgVolume cut(2048, 400);
  const uint64_t first = CutInScan(picture, 2, 2048);
  cut.PutInPieces(picture, {100, 100 + first + 2}, {first});
  TRebuildLimits tight;
  tight.decodedBytes = picture.size() / 2;
  result = cut.Rebuild(100, tight);
  EXPECT_EQ(result.outcome, TRebuildOutcome::GivenUp);
  EXPECT_NE(result.reason.find("limit"), std::string::npos) << result.reason;

  // A baseline picture is not this search's.
  testgen::TImageRecipe baseline;
  volume.Put(300, testgen::EncodeImage(baseline));
  EXPECT_EQ(volume.Rebuild(300, {}).outcome, TRebuildOutcome::NotRebuildable);
}

// Shots of one scene, each with its own sensor noise, compressed alike.
std::vector<ProgBytes> ProgressiveBurst(int shots, int width, int height, uint64_t scene) {
  const std::vector<uint8_t> base = testgen::MakeTexturedPixels(width, height, scene);
  std::vector<ProgBytes> out;
  for (int k = 0; k < shots; ++k) {
    testgen::TSeededRandom random(scene * 1000 + static_cast<uint64_t>(k));
    std::vector<uint8_t> pixels = base;
    for (uint8_t& p : pixels)
      p = static_cast<uint8_t>(std::clamp(p + static_cast<int>(random.Below(9)) - 4, 0, 255));
    testgen::TImageRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.quality = 85;
    recipe.progressive = true;
    out.push_back(testgen::EncodePixels(pixels, recipe));
  }
  return out;
}

// Siblings' tails lie where the picture's own continuation could: with its
// own lost, nothing is rebuilt; with its own there, it comes back or the
// picture is given up, never joined to a sibling's.
TEST(ProgressiveRebuild, ShotsOfOneSceneYieldNoWrongPicture) {
  const std::vector<ProgBytes> shots = ProgressiveBurst(4, 480, 360, 7);
  for (const int scan : {0, 2, -1}) {
    for (const bool ownThere : {false, true}) {
      TProgVolume volume(2048, 900, 3);
      const uint64_t first = CutInScan(shots[0], scan, 2048);
      const uint64_t clusters = volume.Clusters(shots[0].size());
      // The other shots broken where this one is, their tails behind its break.
      uint64_t at = 100 + first + 1;
      for (size_t k = 1; k < shots.size(); ++k) {
        const uint64_t from = CutInScan(shots[k], scan, 2048) * 2048;
        volume.Put(at, std::span<const uint8_t>(shots[k]).subspan(from));
        at += volume.Clusters(shots[k].size() - from) + 1;
      }
      std::vector<uint64_t> firsts = {100};
      if (ownThere) firsts.push_back(at + 2);
      const std::vector<TByteRange> pieces = volume.PutInPieces(
          ownThere ? shots[0] : ProgBytes(shots[0].begin(), shots[0].begin() + static_cast<std::ptrdiff_t>(first * 2048)),
          firsts, {first});
      const TRebuildResult result = volume.Rebuild(100, {});
      SCOPED_TRACE("break in scan " + std::to_string(scan) + (ownThere ? ", own tail there" : ", own tail lost"));
      if (result.outcome == TRebuildOutcome::Rebuilt) {
        EXPECT_TRUE(ownThere) << "rebuilt from a sibling's tail";
        EXPECT_EQ(volume.Join(result.pieces), shots[0]);
      } else {
        EXPECT_EQ(result.outcome, TRebuildOutcome::GivenUp) << result.reason;
      }
      std::printf("[ burst    ] break in scan %d, own tail %s: %s%s%s\n", scan,
                  ownThere ? "there" : "lost", RebuildOutcomeName(result.outcome),
                  result.reason.empty() ? "" : ": ", result.reason.c_str());
      (void)clusters;
    }
  }
}

}  // namespace
}  // namespace bw
