// Which continuation a picture in pieces is rebuilt from. The worst outcome
// is a wrong picture saved as right: every case here ends either in the
// picture's own bytes or in a picture given up. The hard cases are shots of
// one scene (a burst), whose tails share tables, size and content with the
// picture's own, and pictures that share their first half.

#include "engine/deep/join_rule.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/deep/fragment_rebuild.h"
#include "testgen/image_encoder.h"
#include "testgen/seeded_random.h"

namespace bw {
namespace {

using Bytes = std::vector<uint8_t>;
using TPieces = std::vector<TByteRange>;

TEST(JoinRule, TakesOnlyAContinuationThatAloneFits) {
  const TJoinEvidence a{{{0, 100}, {500, 50}}}, b{{{0, 100}, {900, 50}}},
      c{{{0, 60}, {700, 90}}};
  struct TCase {
    const char* name;
    std::vector<TJoinEvidence> passed;
    bool searchCut;
    TJoinVerdict verdict;
    size_t chosen;
  };
  for (const TCase& t : std::vector<TCase>{
           {"none", {}, false, TJoinVerdict::NoneFits, 0},
           {"none, search cut", {}, true, TJoinVerdict::NoneFits, 0},
           {"one", {a}, false, TJoinVerdict::Taken, 0},
           {"one found twice", {a, a}, false, TJoinVerdict::Taken, 0},
           {"one, search cut", {a}, true, TJoinVerdict::Ambiguous, 0},
           {"two", {a, b}, false, TJoinVerdict::Ambiguous, 0},
           {"two with different breaks", {c, a}, false, TJoinVerdict::Ambiguous, 0},
           {"three", {a, b, c}, false, TJoinVerdict::Ambiguous, 0},
       }) {
    SCOPED_TRACE(t.name);
    const TJoinDecision d = DecideJoin(t.passed, t.searchCut);
    EXPECT_EQ(d.verdict, t.verdict);
    if (d.verdict == TJoinVerdict::Taken) {
      EXPECT_EQ(d.chosen, t.chosen);
    } else {
      EXPECT_FALSE(d.reason.empty());
    }
    if (d.verdict == TJoinVerdict::Ambiguous) {
      EXPECT_EQ(d.reason.rfind("ambiguous", 0), 0u) << d.reason;
    }
  }
}

constexpr uint32_t kCluster = 4096;

// A card of 4 KiB clusters filled with noise, on which pictures are put.
class TCard {
 public:
  explicit TCard(uint64_t clusters) : bytes_(clusters * kCluster) {
    testgen::TSeededRandom random(77);
    for (uint8_t& b : bytes_) b = static_cast<uint8_t>(random.Next());
  }
  uint64_t Offset(uint64_t cluster) const { return cluster * kCluster; }
  uint64_t Clusters(uint64_t bytes) const { return (bytes + kCluster - 1) / kCluster; }
  // Puts bytes [from, to) of `picture` at `cluster`; returns the piece.
  TByteRange Put(uint64_t cluster, const Bytes& picture, uint64_t from, uint64_t to) {
    std::copy(picture.begin() + static_cast<std::ptrdiff_t>(from),
              picture.begin() + static_cast<std::ptrdiff_t>(to),
              bytes_.begin() + static_cast<std::ptrdiff_t>(Offset(cluster)));
    return TByteRange{Offset(cluster), to - from};
  }
  TRebuildResult Rebuild(uint64_t cluster) const {
    const TClusterGrid grid{0, kCluster, 0, bytes_.size()};
    return RebuildPicture(TVolumeView{0, bytes_}, grid, TOwnedRanges{}, Offset(cluster));
  }
  Bytes Join(const TPieces& pieces) const {
    Bytes out;
    for (const TByteRange& p : pieces)
      out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(p.offset),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
    return out;
  }

 private:
  Bytes bytes_;
};

// Shots of one scene: the same pixels, each with its own noise, compressed
// with the same settings (4:2:0, as cameras do).
std::vector<Bytes> Burst(int shots, int width, int height, int restart, uint64_t scene, int noise) {
  const Bytes base = testgen::MakePixels(width, height, scene);
  std::vector<Bytes> out;
  for (int k = 0; k < shots; ++k) {
    testgen::TSeededRandom random(scene * 1000 + static_cast<uint64_t>(k));
    Bytes pixels = base;
    for (uint8_t& p : pixels) {
      const int v = p + static_cast<int>(random.Below(static_cast<uint64_t>(2 * noise + 1))) - noise;
      p = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    testgen::TImageRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.quality = 85;
    recipe.restartInterval = restart;
    out.push_back(testgen::EncodePixels(pixels, recipe));
  }
  return out;
}

enum class TLayout { ContinuationLost, SiblingNearer };

struct TBurstCase {
  const char* name;
  int restart;  // MCUs between restart markers: 0 none, 1 every MCU, 40 every row (640 wide)
  TLayout layout;
  int noise;
};

class BurstSiblings : public ::testing::TestWithParam<TBurstCase> {};

// Picture A breaks after its first piece; behind it lie the tails of twelve
// other shots of the scene, each from the cluster at the same place in its
// file as A's break; A's own continuation is lost, or lies behind them all.
TEST_P(BurstSiblings, EndInThePicturesOwnBytesOrGivenUp) {
  const TBurstCase& c = GetParam();
  size_t rebuilt = 0, givenUp = 0;
  for (uint64_t scene = 1; scene <= 4; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    const std::vector<Bytes> shots = Burst(13, 640, 480, c.restart, scene, c.noise);
    const Bytes& a = shots[0];
    TCard card(600);
    const uint64_t firstClusters = card.Clusters(a.size()) / 2 + static_cast<uint64_t>(scene % 3);
    const uint64_t cut = firstClusters * kCluster;
    TPieces truth{card.Put(10, a, 0, cut)};
    uint64_t at = 10 + firstClusters + 1;
    for (size_t k = 1; k < shots.size(); ++k) {
      const Bytes& sibling = shots[k];
      const uint64_t from = std::min<uint64_t>(cut, sibling.size() / kCluster * kCluster);
      card.Put(at, sibling, from, sibling.size());
      at += card.Clusters(sibling.size() - from) + 1;
    }
    if (c.layout == TLayout::SiblingNearer) truth.push_back(card.Put(at + 3, a, cut, a.size()));

    const TRebuildResult result = card.Rebuild(10);
    if (result.outcome == TRebuildOutcome::Rebuilt) {
      ++rebuilt;
      ASSERT_EQ(card.Join(result.pieces), a) << "a wrong picture was rebuilt";
      EXPECT_EQ(result.pieces, truth);
    } else {
      ++givenUp;
      EXPECT_EQ(result.outcome, TRebuildOutcome::GivenUp) << result.reason;
      EXPECT_TRUE(result.pieces.empty());
    }
  }
  if (c.layout == TLayout::ContinuationLost) {
    EXPECT_EQ(rebuilt, 0u);
  }
  std::printf("[ %s ] %zu of 4 rebuilt, %zu given up\n", c.name, rebuilt, givenUp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BurstSiblings,
    ::testing::Values(
        TBurstCase{"no_restart_sibling_nearer", 0, TLayout::SiblingNearer, 4},
        TBurstCase{"restart_every_mcu_sibling_nearer", 1, TLayout::SiblingNearer, 4},
        TBurstCase{"restart_every_row_sibling_nearer", 40, TLayout::SiblingNearer, 4},
        TBurstCase{"flat_no_restart_lost", 0, TLayout::ContinuationLost, 0},
        TBurstCase{"flat_restart_every_mcu_sibling_nearer", 1, TLayout::SiblingNearer, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bw
