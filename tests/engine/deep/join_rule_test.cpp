// Which continuation a picture in pieces is rebuilt from. The worst outcome
// is a wrong picture saved as right: every case here ends either in the
// picture's own bytes or in a picture given up. The hard cases are shots of
// one scene (a burst), whose tails share tables, size and content with the
// picture's own, and pictures that share their top half.

#include "engine/deep/join_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/deep/fragment_rebuild.h"
#include "engine/deep/join_seam.h"
#include "engine/deep/scene_likeness.h"
#include "testgen/image_encoder.h"
#include "testgen/random_filler.h"
#include "testgen/seeded_random.h"
#include "testgen/textured_pixels.h"

namespace bw {
namespace {

using TJoinBytes = std::vector<uint8_t>;
using TJoinPieces = std::vector<TByteRange>;

TJoinCandidate Fits(TJoinPieces pieces, double score) {
  return TJoinCandidate{std::move(pieces), true, score};
}

TEST(JoinRuleDecision, TakesOnlyTheContinuationThatAloneDecodesAndFits) {
  const TJoinPieces a{{0, 100}, {500, 50}}, b{{0, 100}, {900, 50}}, c{{0, 60}, {700, 90}};
  const double good = 1.0, fair = kFitsScore * 0.95, poor = kFitsScore * 1.2;
  struct TCase {
    const char* name;
    std::vector<TJoinCandidate> candidates;
    bool searchCut;
    TJoinVerdict verdict;
    size_t chosen;
  };
  const std::vector<TCase> cases{
      {"none", {}, false, TJoinVerdict::NoneFits, 0},
      {"none, search cut", {}, true, TJoinVerdict::NoneFits, 0},
      {"one that fits", {Fits(a, good)}, false, TJoinVerdict::Taken, 0},
      {"one at the limit", {Fits(a, kFitsScore)}, false, TJoinVerdict::Taken, 0},
      {"one over the limit", {Fits(a, poor)}, false, TJoinVerdict::NoneFits, 0},
      {"one that cannot be measured", {TJoinCandidate{a, false, 0}}, false,
       TJoinVerdict::NoneFits, 0},
      {"one found twice", {Fits(a, good), Fits(a, good)}, false, TJoinVerdict::Taken, 0},
      {"one fits, the search cut", {Fits(a, good)}, true, TJoinVerdict::Ambiguous, 0},
      {"two fit", {Fits(a, good), Fits(b, fair)}, false, TJoinVerdict::Ambiguous, 0},
      {"two fit, from different breaks", {Fits(c, fair), Fits(a, good)}, false,
       TJoinVerdict::Ambiguous, 0},
      {"one fits, a runner-up that decoded to the end but does not fit",
       {Fits(a, fair), Fits(b, poor * 5)}, false, TJoinVerdict::Ambiguous, 0},
      {"one fits, one unmeasurable", {TJoinCandidate{b, false, 0}, Fits(a, good)}, false,
       TJoinVerdict::Ambiguous, 1},
      {"three fit", {Fits(a, good), Fits(b, good), Fits(c, good)}, false,
       TJoinVerdict::Ambiguous, 0},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    const TJoinDecision d = DecideJoin(t.candidates, t.searchCut);
    EXPECT_EQ(d.verdict, t.verdict) << d.reason;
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

// A decoded colour picture as libjpeg gives it for 4:2:0: Y per pixel, each
// colour sample repeated over 2 x 2 pixels, MCUs of 16 x 16.
class TSeamPicture {
 public:
  TSeamPicture(unsigned width, unsigned height) : pixels_(size_t{width} * height * 3) {
    geometry_.width = width;
    geometry_.height = height;
    geometry_.components = 3;
    geometry_.mcuWidth = geometry_.mcuHeight = 16;
    geometry_.stepX = geometry_.stepY = {1, 2, 2};
  }
  // value(x, y, component) with x, y of the component's own samples.
  template <class F>
  void Paint(F value, uint64_t fromMcu = 0) {
    const unsigned w = geometry_.width, perRow = geometry_.McusPerRow();
    for (unsigned y = 0; y < geometry_.height; ++y)
      for (unsigned x = 0; x < w; ++x) {
        const uint64_t mcu = uint64_t{y / 16} * perRow + x / 16;
        if (mcu < fromMcu) continue;
        for (unsigned c = 0; c < 3; ++c) {
          const unsigned sx = c ? x / 2 : x, sy = c ? y / 2 : y;
          const double v = std::clamp(value(sx, sy, c), 0.0, 255.0);
          pixels_[(size_t{y} * w + x) * 3 + c] = static_cast<uint8_t>(std::lround(v));
        }
      }
  }
  TJoinSeam Measure(uint64_t joinMcu) const {
    const auto [first, end] = SeamRows(geometry_, joinMcu);
    const size_t stride = size_t{geometry_.width} * 3;
    return MeasureJoinSeam(
        geometry_, std::span<const uint8_t>(pixels_).subspan(first * stride, (end - first) * stride),
        joinMcu);
  }

 private:
  TSeamGeometry geometry_;
  TJoinBytes pixels_;
};

std::string Explain(const TJoinSeam& s) {
  return "score " + std::to_string(s.score) + ": join " + std::to_string(s.join) + " / " +
         std::to_string(s.reference) + ", shift " + std::to_string(s.shift) + " / " +
         std::to_string(s.referenceShift) + ", worst MCU " + std::to_string(s.worstMcu);
}

double Hash(unsigned x, unsigned y, unsigned c, unsigned seed) {
  uint32_t h = x * 73856093u ^ y * 19349663u ^ c * 83492791u ^ seed * 2654435761u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<double>(h % 1000) / 1000.0 - 0.5;
}

TEST(JoinSeamMeasure, APicturesOwnSeamScoresLowAndAJoinOntoOtherBytesHigh) {
  auto scene = [](unsigned seed, double grain) {
    return [seed, grain](unsigned x, unsigned y, unsigned c) {
      const double s = c ? 0.5 : 1.0;  // colour samples lie twice as far apart
      return 110 + 25 * c + 40 * std::sin(x / (9.0 * s) + seed) + 30 * std::cos(y / (7.0 * s)) +
             grain * Hash(x, y, c, seed);
    };
  };
  auto flat = [](unsigned x, unsigned y, unsigned c) { return 120.0 + 10 * c + Hash(x, y, c, 9); };
  auto shifted = [&](unsigned component, double by) {
    return [=](unsigned x, unsigned y, unsigned c) {
      return scene(1, 4)(x, y, c) + (c == component ? by : 0);
    };
  };
  struct TCase {
    const char* name;
    std::function<double(unsigned, unsigned, unsigned)> behind;  // the pixels from the join on
    std::function<double(unsigned, unsigned, unsigned)> before;
    uint64_t joinMcu;
    bool fits;
    bool garbageMcu = false;
  };
  const std::vector<TCase> cases{
      {"its own, mid-row", scene(1, 4), scene(1, 4), 2 * 8 + 3, true},
      {"its own, first row", scene(1, 4), scene(1, 4), 3, true},
      {"its own, second row", scene(1, 4), scene(1, 4), 8 + 5, true},
      {"its own, smooth", scene(2, 0), scene(2, 0), 3 * 8 + 1, true},
      {"its own, flat", flat, flat, 4 * 8 + 6, true},
      {"brightness shifted", shifted(0, 40), scene(1, 4), 2 * 8 + 3, false},
      {"brightness shifted, first row", shifted(0, 40), scene(1, 4), 4, false},
      {"one colour shifted", shifted(1, 30), scene(1, 4), 3 * 8 + 2, false},
      {"flat, shifted", [&](unsigned x, unsigned y, unsigned c) { return flat(x, y, c) + 6; },
       flat, 2 * 8 + 2, false},
      {"another picture", scene(5, 4), scene(1, 4), 3 * 8 + 4, false},
      {"another picture, second row", scene(5, 4), scene(1, 4), 8 + 1, false},
      {"two streams' bits in the join MCU", scene(1, 4), scene(1, 4), 3 * 8 + 4, false, true},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    TSeamPicture picture(128, 128);
    picture.Paint(t.before);
    picture.Paint(t.behind, t.joinMcu);
    if (t.garbageMcu) {
      testgen::TSeededRandom random(3);
      picture.Paint(
          [&](unsigned, unsigned, unsigned) { return static_cast<double>(random.Below(256)); },
          t.joinMcu);
      picture.Paint(t.behind, t.joinMcu + 1);
    }
    const TJoinSeam seam = picture.Measure(t.joinMcu);
    ASSERT_TRUE(seam.measurable);
    if (t.fits) {
      EXPECT_LE(seam.score, kFitsScore / 1.3) << Explain(seam);
    } else {
      EXPECT_GE(seam.score, kFitsScore * 1.3) << Explain(seam);
    }
  }
}

// A card of 4 KiB clusters filled with random bytes, on which pieces are put.
constexpr uint32_t kBurstCluster = 4096;

class TBurstCard {
 public:
  explicit TBurstCard(uint64_t clusters) : bytes_(clusters * kBurstCluster) {
    testgen::TSeededRandom random(77);
    testgen::FillRandomWithoutPictureStarts(random, bytes_.data(), bytes_.size());
  }
  static uint64_t Clusters(uint64_t bytes) { return (bytes + kBurstCluster - 1) / kBurstCluster; }
  // Puts bytes [from, to) of `picture` at `cluster`; returns the piece.
  TByteRange Put(uint64_t cluster, const TJoinBytes& picture, uint64_t from, uint64_t to) {
    std::copy(picture.begin() + static_cast<std::ptrdiff_t>(from),
              picture.begin() + static_cast<std::ptrdiff_t>(to),
              bytes_.begin() + static_cast<std::ptrdiff_t>(cluster * kBurstCluster));
    return TByteRange{cluster * kBurstCluster, to - from};
  }
  void Text(uint64_t cluster) {
    for (uint64_t i = 0; i < kBurstCluster; ++i)
      bytes_[cluster * kBurstCluster + i] = static_cast<uint8_t>("a line of text. "[i % 16]);
  }
  // `recordedSize`: the picture's file size as a directory entry records it; 0 unknown.
  TRebuildResult Rebuild(uint64_t cluster, const TOwnedRanges& whole = {},
                         uint64_t recordedSize = 0) const {
    const TClusterGrid grid{0, kBurstCluster, 0, bytes_.size()};
    TRebuildLimits limits;
    limits.recordedSize = recordedSize;
    return RebuildPicture(TVolumeView{0, bytes_}, grid, whole, cluster * kBurstCluster, limits);
  }
  TJoinBytes Join(const TJoinPieces& pieces) const {
    TJoinBytes out;
    for (const TByteRange& p : pieces)
      out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(p.offset),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
    return out;
  }

 private:
  TJoinBytes bytes_;
};

enum class TScene { Textured, Smooth, Flat };

testgen::TImageRecipe BurstRecipe(int width, int height, int restart) {
  testgen::TImageRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.quality = 85;  // 4:2:0, as cameras do
  recipe.restartInterval = restart;
  return recipe;
}

// Shots of one scene: the same pixels, each with its own sensor noise,
// compressed with the same settings.
std::vector<TJoinBytes> Burst(int shots, TScene kind, int width, int height, int restart,
                              uint64_t scene) {
  TJoinBytes base;
  int noise = 4;
  if (kind == TScene::Textured) base = testgen::MakeTexturedPixels(width, height, scene);
  if (kind == TScene::Smooth) base = testgen::MakePixels(width, height, scene);
  if (kind == TScene::Flat) {
    base.assign(size_t(width) * size_t(height) * 3, 0);
    for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>(90 + 30 * (i % 3));
    noise = 2;
  }
  std::vector<TJoinBytes> out;
  for (int k = 0; k < shots; ++k) {
    testgen::TSeededRandom random(scene * 1000 + static_cast<uint64_t>(k));
    TJoinBytes pixels = base;
    for (uint8_t& p : pixels) {
      const int v = p + static_cast<int>(random.Below(uint64_t(2 * noise + 1))) - noise;
      p = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    out.push_back(testgen::EncodePixels(pixels, BurstRecipe(width, height, restart)));
  }
  return out;
}

// The picture at 1/8 scale as the walker keeps it.
std::vector<TMcuBrightness> SmallPicture(const TJoinBytes& jpeg) {
  const TSegmentChain chain = CheckSegmentChain(jpeg);
  const TScanSetup setup =
      MakeScanSetup(std::span<const uint8_t>(jpeg).first(chain.imageDataOffset), chain);
  const std::span<const uint8_t> data = std::span<const uint8_t>(jpeg).subspan(chain.imageDataOffset);
  TScanWalker walker(setup,
                     [data](size_t i) { return i == 0 ? data : std::span<const uint8_t>(); });
  walker.Start(0, 0);
  walker.Run(setup.McuCount());
  return walker.Brightness();
}

// Shots of one scene measure alike wherever in the frame the stretch lies
// and whatever DC predictor it was decoded with; other scenes do not (an
// infinite figure: no shift came near).
TEST(SceneLikeness, ShotsOfOneSceneMeasureAlikeAndOtherPicturesNot) {
  constexpr int kWidth = 384, kHeight = 256, kPerRow = kWidth / 16;
  const TLikenessLayout layout{2, 2};
  auto stretch = [](const std::vector<TMcuBrightness>& small, size_t from, size_t count,
                    int carried) {
    std::vector<TMcuBrightness> out(small.begin() + static_cast<std::ptrdiff_t>(from),
                                    small.begin() + static_cast<std::ptrdiff_t>(from + count));
    for (TMcuBrightness& m : out)
      for (int16_t& v : m.top) v = static_cast<int16_t>(v + carried);
    for (TMcuBrightness& m : out)
      for (int16_t& v : m.bottom) v = static_cast<int16_t>(v + carried);
    return out;
  };
  const std::vector<TMcuBrightness> generated = SmallPicture(
      testgen::EncodePixels(testgen::MakeTexturedPixels(kWidth, kHeight, 40), BurstRecipe(kWidth, kHeight, 0)));
  for (const TScene kind : {TScene::Textured, TScene::Smooth}) {
    SCOPED_TRACE(kind == TScene::Textured ? "textured" : "smooth");
    const std::vector<TJoinBytes> shots = Burst(3, kind, kWidth, kHeight, 0, 1);
    const std::vector<TJoinBytes> other = Burst(1, kind, kWidth, kHeight, 0, 2);
    const std::vector<TMcuBrightness> a = SmallPicture(shots[0]);
    for (const size_t row : {size_t{1}, size_t{7}, size_t{13}}) {
      const size_t from = row * kPerRow + 5;
      const TLikeness sibling = BestLikeness(a, stretch(SmallPicture(shots[1]), from, kPerRow, 37), layout);
      const TLikeness twice = BestLikeness(a, stretch(SmallPicture(shots[2]), from, 2 * kPerRow, -12), layout);
      const TLikeness scene = BestLikeness(a, stretch(SmallPicture(other[0]), from, kPerRow, 0), layout);
      const TLikeness picture = BestLikeness(a, stretch(generated, from, kPerRow, 0), layout);
      std::printf("[ likeness ] row %zu: siblings %.3f and %.3f, another scene %.3f, another picture %.3f\n",
                  row, sibling.ratio, twice.ratio, scene.ratio, picture.ratio);
      EXPECT_LE(sibling.ratio, kSameScene / 1.5);
      EXPECT_EQ(sibling.shift, static_cast<int64_t>(from));
      EXPECT_LE(twice.ratio, kSameScene / 1.5);
      EXPECT_GE(scene.ratio, kSameScene * 1.4);
      EXPECT_GE(picture.ratio, kSameScene * 1.4);
    }
    // Too few MCUs say nothing.
    EXPECT_EQ(BestLikeness(a, stretch(a, 40, kLeastLikenessMcus - 1, 0), layout).compared, 0u);
    EXPECT_FALSE(BestLikeness(a, stretch(a, 40, kLeastLikenessMcus - 1, 0), layout).ratio <= kSameScene);
  }
}

enum class TBurstLayout {
  ContinuationLost,  // the other shots lie whole behind A's first piece, as a camera writes them
  SiblingNearer,     // only the tails of the other shots, then A's own continuation
  TailsOnly,         // only the tails of the other shots; A's continuation is lost
  TailsAndHeads,     // the other shots in two pieces, heads apart; A's continuation is lost
};

struct TBurstCase {
  const char* name;
  TScene scene;
  int restart;  // MCUs between restart markers: 0 none, 1 every MCU, 24 every row (384 wide)
  TBurstLayout layout;
};

class BurstSiblings : public ::testing::TestWithParam<TBurstCase> {};

// Picture A breaks after its first piece, at every cluster in turn. Behind
// it lie the eleven other shots of the scene, whole (their clusters known to
// be theirs, as the deep pass knows the pictures that decode whole), and A's
// continuation is lost; or behind it lie only the tails of the other shots,
// each from the cluster at or next to the place in its file where A broke,
// and A's own continuation lies behind them all, or nowhere; or the other
// shots lie in two pieces, their heads behind all the tails, and A's
// continuation is lost. Each case is rebuilt twice: as its bytes alone tell,
// and with A's file size from its directory entry, which must take no
// sibling's tail either. (Nor does it single out A's own continuation among
// its siblings': the one of the size may be the tail of a shot that happens
// to have A's size, as two shots of a smooth scene here do, so the check for
// the scene shot again stands.)
TEST_P(BurstSiblings, EndInThePicturesOwnBytesOrGivenUp) {
  const TBurstCase& c = GetParam();
  // Flat pictures compress to little: larger ones give as many breaks.
  const int kWidth = c.scene == TScene::Flat ? 1024 : 384, kHeight = c.scene == TScene::Flat ? 768 : 256;
  size_t rebuilt = 0, givenUp = 0, cases = 0, bySize = 0;
  for (uint64_t scene = 1; scene <= 2; ++scene) {
    const std::vector<TJoinBytes> shots = Burst(12, c.scene, kWidth, kHeight, c.restart, scene);
    const TJoinBytes& a = shots[0];
    for (uint64_t first = 1; first + 1 < TBurstCard::Clusters(a.size()); ++first) {
      SCOPED_TRACE("scene " + std::to_string(scene) + ", first piece of " +
                   std::to_string(first) + " clusters");
      ++cases;
      TBurstCard card(40 + 12 * (TBurstCard::Clusters(a.size()) + 2));
      const uint64_t cut = first * kBurstCluster;
      TJoinPieces truth{card.Put(4, a, 0, cut)};
      uint64_t at = 4 + first + 1;
      TOwnedRanges whole;
      for (size_t k = 1; k < shots.size(); ++k) {
        const TJoinBytes& sibling = shots[k];
        uint64_t from = std::clamp<uint64_t>(cut + (k % 3) * kBurstCluster - kBurstCluster,
                                             kBurstCluster, sibling.size() - 1) /
                        kBurstCluster * kBurstCluster;
        if (c.layout == TBurstLayout::ContinuationLost) from = 0;
        const TByteRange put = card.Put(at, sibling, from, sibling.size());
        if (c.layout == TBurstLayout::ContinuationLost) whole.Add(put.offset, put.length);
        at += TBurstCard::Clusters(sibling.size() - from) + 1;
      }
      if (c.layout == TBurstLayout::SiblingNearer) truth.push_back(card.Put(at, a, cut, a.size()));
      if (c.layout == TBurstLayout::TailsAndHeads) {
        for (size_t k = 1; k < shots.size(); ++k) {
          const TJoinBytes& sibling = shots[k];
          const uint64_t from = std::clamp<uint64_t>(cut + (k % 3) * kBurstCluster - kBurstCluster,
                                                     kBurstCluster, sibling.size() - 1) /
                                kBurstCluster * kBurstCluster;
          card.Put(at, sibling, 0, from);
          at += TBurstCard::Clusters(from) + 1;
        }
      }

      const TRebuildResult result = card.Rebuild(4, whole);
      if (result.outcome == TRebuildOutcome::Rebuilt) {
        ++rebuilt;
        EXPECT_TRUE(card.Join(result.pieces) == a) << "a wrong picture was rebuilt";
      } else {
        ++givenUp;
        EXPECT_EQ(result.outcome, TRebuildOutcome::GivenUp) << result.reason;
        EXPECT_TRUE(result.pieces.empty());
      }
      const TRebuildResult sized = card.Rebuild(4, whole, a.size());
      if (sized.outcome == TRebuildOutcome::Rebuilt) {
        ++bySize;
        EXPECT_TRUE(card.Join(sized.pieces) == a) << "a wrong picture was rebuilt with the size";
      } else {
        EXPECT_EQ(sized.outcome, TRebuildOutcome::GivenUp) << sized.reason;
      }
    }
  }
  std::printf("[ %s ] %zu cases: %zu rebuilt as the original, %zu given up; with the recorded "
              "size %zu rebuilt as the original\n",
              c.name, cases, rebuilt, givenUp, bySize);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BurstSiblings,
    ::testing::Values(
        TBurstCase{"TexturedNoRestartLost", TScene::Textured, 0, TBurstLayout::ContinuationLost},
        TBurstCase{"TexturedNoRestartNearer", TScene::Textured, 0, TBurstLayout::SiblingNearer},
        TBurstCase{"TexturedEveryMcuLost", TScene::Textured, 1, TBurstLayout::ContinuationLost},
        TBurstCase{"TexturedEveryMcuNearer", TScene::Textured, 1, TBurstLayout::SiblingNearer},
        TBurstCase{"TexturedEveryRowLost", TScene::Textured, 24, TBurstLayout::ContinuationLost},
        TBurstCase{"TexturedEveryRowNearer", TScene::Textured, 24, TBurstLayout::SiblingNearer},
        TBurstCase{"SmoothNoRestartLost", TScene::Smooth, 0, TBurstLayout::ContinuationLost},
        TBurstCase{"SmoothNoRestartNearer", TScene::Smooth, 0, TBurstLayout::SiblingNearer},
        TBurstCase{"SmoothEveryMcuLost", TScene::Smooth, 1, TBurstLayout::ContinuationLost},
        TBurstCase{"SmoothEveryMcuNearer", TScene::Smooth, 1, TBurstLayout::SiblingNearer},
        TBurstCase{"SmoothEveryRowLost", TScene::Smooth, 24, TBurstLayout::ContinuationLost},
        TBurstCase{"SmoothEveryRowNearer", TScene::Smooth, 24, TBurstLayout::SiblingNearer},
        TBurstCase{"TexturedNoRestartTails", TScene::Textured, 0, TBurstLayout::TailsOnly},
        TBurstCase{"TexturedEveryMcuTails", TScene::Textured, 1, TBurstLayout::TailsOnly},
        TBurstCase{"TexturedEveryRowTails", TScene::Textured, 24, TBurstLayout::TailsOnly},
        TBurstCase{"TexturedNoRestartTailsHeads", TScene::Textured, 0, TBurstLayout::TailsAndHeads},
        TBurstCase{"TexturedEveryMcuTailsHeads", TScene::Textured, 1, TBurstLayout::TailsAndHeads},
        TBurstCase{"TexturedEveryRowTailsHeads", TScene::Textured, 24, TBurstLayout::TailsAndHeads},
        TBurstCase{"SmoothNoRestartTails", TScene::Smooth, 0, TBurstLayout::TailsOnly},
        TBurstCase{"SmoothEveryMcuTails", TScene::Smooth, 1, TBurstLayout::TailsOnly},
        TBurstCase{"SmoothEveryRowTails", TScene::Smooth, 24, TBurstLayout::TailsOnly},
        TBurstCase{"SmoothNoRestartTailsHeads", TScene::Smooth, 0, TBurstLayout::TailsAndHeads},
        TBurstCase{"FlatNoRestartLost", TScene::Flat, 0, TBurstLayout::ContinuationLost},
        TBurstCase{"FlatNoRestartTails", TScene::Flat, 0, TBurstLayout::TailsOnly},
        TBurstCase{"FlatEveryMcuTails", TScene::Flat, 1, TBurstLayout::TailsOnly},
        TBurstCase{"FlatEveryRowTailsHeads", TScene::Flat, 64, TBurstLayout::TailsAndHeads},
        TBurstCase{"FlatEveryMcuNearer", TScene::Flat, 1, TBurstLayout::SiblingNearer},
        TBurstCase{"FlatEveryRowNearer", TScene::Flat, 64, TBurstLayout::SiblingNearer}),
    [](const auto& info) { return std::string(info.param.name); });

// Two pictures that share their top half and the length of their header
// (told apart by a comment), laid out A1 | B1 | text | B2 | text | A2: the
// first pieces end in the shared half, so each continuation fits both. With
// the file sizes their directory entries record, each is rebuilt as itself.
TEST(SharedTopHalf, BothAreGivenUpNotCrossedOrTheSizesTellThemApart) {
  constexpr int kWidth = 384, kHeight = 256;
  for (const int restart : {0, 1, 24}) {
    SCOPED_TRACE("restart interval " + std::to_string(restart));
    const auto [a, b] = testgen::EncodeSharedTopHalf(kWidth, kHeight, restart, 5);
    const size_t shared = static_cast<size_t>(
        std::mismatch(a.begin() + 8, a.end(), b.begin() + 8).first - a.begin());
    const uint64_t first = shared / kBurstCluster - 1;  // clusters in the first pieces
    ASSERT_GE(first, 1u);
    const uint64_t cut = first * kBurstCluster;
    TBurstCard card(20 + 2 * (TBurstCard::Clusters(a.size()) + TBurstCard::Clusters(b.size())));
    uint64_t at = 4;
    card.Put(at, a, 0, cut);
    card.Put(at += first, b, 0, cut);
    card.Text(at += first);
    card.Put(at += 1, b, cut, b.size());
    card.Text(at += TBurstCard::Clusters(b.size() - cut));
    card.Put(at += 1, a, cut, a.size());
    int nearRebuilt = 0;
    for (const uint64_t start : {uint64_t{4}, 4 + first}) {
      const TRebuildResult result = card.Rebuild(start);
      const TJoinBytes& own = start == 4 ? a : b;
      if (result.outcome == TRebuildOutcome::Rebuilt) {
        EXPECT_TRUE(card.Join(result.pieces) == own) << "a wrong picture was rebuilt";
      } else {
        EXPECT_EQ(result.outcome, TRebuildOutcome::GivenUp);
        EXPECT_NE(result.reason.find("ambiguous"), std::string::npos) << result.reason;
      }
      const TRebuildResult sized = card.Rebuild(start, {}, own.size());
      ASSERT_EQ(sized.outcome, TRebuildOutcome::Rebuilt) << sized.reason;
      EXPECT_TRUE(card.Join(sized.pieces) == own) << "a wrong picture was rebuilt with the size";
      // A file padded to the end of its last cluster leaves other pieces of
      // that many clusters in the running: its own, or none.
      const uint64_t padded = (own.size() + kBurstCluster - 1) / kBurstCluster * kBurstCluster;
      const TRebuildResult near = card.Rebuild(start, {}, padded);
      if (near.outcome == TRebuildOutcome::Rebuilt) {
        EXPECT_TRUE(card.Join(near.pieces) == own) << "a wrong picture was rebuilt with the size";
        ++nearRebuilt;
      }
      EXPECT_NE(near.outcome, TRebuildOutcome::Whole);
    }
    std::printf("[ shared top half ] restart %d: A %zu bytes, B %zu bytes; of the two, %d rebuilt "
                "from a size padded to the cluster's end\n",
                restart, a.size(), b.size(), nearRebuilt);
  }
}

}  // namespace
}  // namespace bw
