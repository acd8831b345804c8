// The walker must accept exactly what a correct encoder writes, see the same
// 1/8-scale brightness as libjpeg, stop where data stop fitting, and resume
// from a saved state as if it had never stopped.

#include "engine/deep/scan_walker.h"

#include <gtest/gtest.h>

#include "engine/deep/jpeg_probe.h"
#include "engine/deep/fragment_rebuild.h"
#include "testgen/fragmented_card.h"
#include "testgen/hostile_headers.h"
#include "testgen/picture_generator.h"

namespace bw {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Picture(int width, int height, int restart, bool textured = true, uint64_t seed = 5) {
  testgen::TPictureRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.restartInterval = restart;
  recipe.fineTexture = textured;
  recipe.seed = seed;
  return testgen::MakePicture(recipe);
}

struct TWalk {
  TSegmentChain chain;
  TScanSetup setup;
  std::vector<std::span<const uint8_t>> units;
  std::unique_ptr<TScanWalker> walker;

  explicit TWalk(const Bytes& bytes, uint64_t unitSize = 4096) {
    chain = CheckSegmentChain(bytes);
    setup = MakeScanSetup(std::span<const uint8_t>(bytes).first(chain.imageDataOffset), chain);
    units = SplitIntoUnits(bytes, 0, 0, unitSize);
    walker = std::make_unique<TScanWalker>(setup, [this](size_t i) {
      return i < units.size() ? units[i] : std::span<const uint8_t>();
    });
    walker->Start(chain.imageDataOffset / unitSize, chain.imageDataOffset % unitSize);
  }
};

struct TVariant {
  const char* name;
  int width, height, restart;
};

class Walks : public ::testing::TestWithParam<TVariant> {};

TEST_P(Walks, WholePicturesFinishAtTheirEndMarkerAndSeeWhatLibjpegSees) {
  const TVariant& v = GetParam();
  const Bytes bytes = Picture(v.width, v.height, v.restart);
  TWalk walk(bytes);
  ASSERT_TRUE(walk.setup.supported) << walk.setup.why;
  EXPECT_EQ(walk.setup.mcusPerRow, (static_cast<uint32_t>(v.width) + 15) / 16);
  EXPECT_EQ(walk.setup.mcuRows, (static_cast<uint32_t>(v.height) + 15) / 16);
  EXPECT_EQ(walk.walker->Run(~uint64_t{0}), TWalkStatus::Finished) << walk.walker->Problem();
  EXPECT_EQ(walk.walker->State().mcu, walk.setup.McuCount());
  EXPECT_EQ(walk.chain.imageDataOffset + walk.walker->State().stream, bytes.size());

  // libjpeg's 1/8-scale brightness at each MCU's top-left block.
  std::vector<std::vector<uint8_t>> rows;
  TProbeOptions options;
  options.onRow = [&](unsigned, std::span<const uint8_t> row) {
    rows.emplace_back(row.begin(), row.end());
    return true;
  };
  ASSERT_TRUE(ProbeJpeg(walk.units, options).Valid());
  const std::vector<TMcuBrightness>& b = walk.walker->Brightness();
  int worst = 0;
  for (uint32_t y = 0; y < walk.setup.mcuRows; ++y)
    for (uint32_t x = 0; x < walk.setup.mcusPerRow; ++x) {
      const int walked = std::clamp(128 + b[y * walk.setup.mcusPerRow + x].top[0], 0, 255);
      worst = std::max(worst, std::abs(walked - rows[2 * y][2 * x]));
    }
  EXPECT_LE(worst, 2);
}

INSTANTIATE_TEST_SUITE_P(Variants, Walks,
                         ::testing::Values(TVariant{"Baseline", 640, 480, 0},
                                           TVariant{"OddSize", 333, 217, 0},
                                           TVariant{"Restart", 640, 480, 3},
                                           TVariant{"RestartPerRow", 640, 480, 40},
                                           TVariant{"Tall", 64, 900, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Walks, StopWhereTheDataStopFitting) {
  const Bytes good = Picture(800, 600, 0);
  const Bytes goodRestart = Picture(800, 600, 4);
  Bytes random(4096);
  for (size_t i = 0; i < random.size(); ++i)
    random[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  auto overwrite = [](Bytes bytes, size_t at, const Bytes& with) {
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  Bytes early(good.begin(), good.begin() + 20000);
  early.insert(early.end(), {0xFF, 0xD9});
  Bytes extra = good;
  extra.insert(extra.end() - 2, {0x12, 0x34});
  Bytes rstSwapped = goodRestart;
  for (size_t i = 30000; i + 1 < rstSwapped.size(); ++i)
    if (rstSwapped[i] == 0xFF && (rstSwapped[i + 1] & 0xF8) == 0xD0) {
      rstSwapped[i + 1] = static_cast<uint8_t>(0xD0 | ((rstSwapped[i + 1] + 2) & 7));
      break;
    }
  struct TCase {
    const char* name;
    Bytes bytes;
    TWalkStatus status;
    uint64_t notBefore;  // the walk may not stop before this stream offset
  };
  const std::vector<TCase> cases{
      {"random cluster", overwrite(good, 8 * 4096, random), TWalkStatus::Broken, 8 * 4096},
      {"end marker too early", early, TWalkStatus::Broken, 20000},
      {"bytes before the end marker", extra, TWalkStatus::Broken, good.size() - 2},
      {"cut short", Bytes(good.begin(), good.begin() + 30000), TWalkStatus::OutOfData, 30000},
      {"restart out of sequence", rstSwapped, TWalkStatus::Broken, 30000},
      {"picture start", overwrite(good, 5 * 4096, {0xFF, 0xD8, 0xFF, 0xE1}), TWalkStatus::Broken,
       5 * 4096},
  };
  for (const TCase& c : cases) {
    TWalk walk(c.bytes);
    EXPECT_EQ(walk.walker->Run(~uint64_t{0}), c.status) << c.name << ": " << walk.walker->Problem();
    EXPECT_GE(walk.chain.imageDataOffset + walk.walker->State().stream, c.notBefore) << c.name;
    EXPECT_FALSE(walk.walker->Problem().empty()) << c.name;
  }
}

TEST(Walks, ResumeFromABoundaryOverOtherBytes) {
  // The state noted when unit 6 is first read, restored over a stream whose
  // unit 6 on is the same picture, must finish exactly as the first walk.
  const Bytes bytes = Picture(640, 480, 0);
  TWalk walk(bytes);
  std::vector<std::pair<size_t, TWalkState>> boundaries;
  walk.walker->OnBoundary(
      [&](size_t unit, const TWalkState& state) { boundaries.emplace_back(unit, state); });
  ASSERT_EQ(walk.walker->Run(~uint64_t{0}), TWalkStatus::Finished);
  ASSERT_EQ(boundaries.size(), walk.units.size() - 1);
  const auto [unit, state] = boundaries[5];
  ASSERT_EQ(unit, 6u);
  EXPECT_LT(state.unit, 6u);

  // The same bytes, with unit 6 first replaced by zeros and then put back.
  Bytes zeros(4096, 0);
  std::vector<std::span<const uint8_t>> units = walk.units;
  units[6] = zeros;
  TScanWalker broken(walk.setup, [&](size_t i) {
    return i < units.size() ? units[i] : std::span<const uint8_t>();
  });
  broken.Restore(state);
  broken.Run(state.mcu + 200);
  units[6] = walk.units[6];
  TScanWalker again(walk.setup, [&](size_t i) {
    return i < units.size() ? units[i] : std::span<const uint8_t>();
  });
  again.Restore(state);
  EXPECT_EQ(again.Run(~uint64_t{0}), TWalkStatus::Finished);
  EXPECT_EQ(walk.chain.imageDataOffset + again.State().stream, bytes.size());
  for (uint64_t m = state.mcu; m < walk.setup.McuCount(); ++m)
    ASSERT_EQ(again.Brightness()[m].top, walk.walker->Brightness()[m].top) << m;
}

// A walk that keeps no brightness gives the same verdict at the same place,
// whatever the unit size (units shorter than the eight bytes the bit buffer
// is topped up with at a time, and units that split stuffed FF 00 pairs).
TEST(Walks, WithoutBrightnessTheVerdictIsTheSame) {
  const Bytes good = Picture(640, 480, 0);
  const Bytes restart = Picture(333, 217, 5);
  Bytes damaged = good;
  uint64_t noise = 88172645463325252ull;
  for (size_t i = 9000; i < 9300; ++i) {
    noise ^= noise << 13, noise ^= noise >> 7, noise ^= noise << 17;
    damaged[i] = static_cast<uint8_t>(noise);
  }
  const Bytes cut(good.begin(), good.begin() + 20000);
  const struct {
    const Bytes* bytes;
    bool whole;
  } cases[] = {{&good, true}, {&restart, true}, {&damaged, false}, {&cut, false}};
  for (const auto& [bytes, whole] : cases) {
    for (const uint64_t unitSize : {4096u, 7u, 13u, 1u}) {
      TWalk kept(*bytes, unitSize), bare(*bytes, unitSize);
      bare.walker->KeepBrightness(false);
      const TWalkStatus status = kept.walker->Run(~uint64_t{0});
      EXPECT_EQ(bare.walker->Run(~uint64_t{0}), status) << unitSize;
      EXPECT_EQ(bare.walker->State().mcu, kept.walker->State().mcu) << unitSize;
      EXPECT_EQ(bare.walker->State().stream, kept.walker->State().stream) << unitSize;
      EXPECT_EQ(bare.walker->Problem(), kept.walker->Problem()) << unitSize;
      EXPECT_TRUE(bare.walker->Brightness().empty());
      EXPECT_EQ(status == TWalkStatus::Finished, whole) << unitSize;
    }
  }
}

TEST(ScanSetup, PicturesTheWalkerCannotTake) {
  testgen::TPictureRecipe recipe;
  recipe.progressive = true;
  const Bytes progressive = testgen::MakePicture(recipe);
  const TSegmentChain chain = CheckSegmentChain(progressive);
  const TScanSetup setup =
      MakeScanSetup(std::span<const uint8_t>(progressive).first(chain.imageDataOffset), chain);
  EXPECT_FALSE(setup.supported);
  EXPECT_NE(setup.why.find("progressive"), std::string::npos);
  EXPECT_FALSE(MakeScanSetup({}, TSegmentChain{}).supported);
}

// A frame header that claims 65,500 x 65,500 pixels (as many as libjpeg
// reads) in front of 34 KB of data: the walk holds what it walked, and the
// rebuild refuses the frame at once, since no picture within the size limit
// can hold that many blocks.
TEST(ScanSetup, MemoryFollowsTheDataNotTheFrameHeader) {
  const Bytes bytes = testgen::HugeFramePicture(1, 65500);
  TWalk walk(bytes);
  ASSERT_TRUE(walk.setup.supported) << walk.setup.why;
  EXPECT_EQ(walk.setup.McuCount(), 8188ull * 8188);
  EXPECT_GT(walk.setup.SmallestDataSize(), TRebuildLimits{}.maxPictureSize);
  walk.walker->Run(~uint64_t{0});
  EXPECT_LE(walk.walker->Brightness().size(), walk.walker->State().mcu + 1);
  EXPECT_LT(walk.walker->Brightness().size(), bytes.size() * 4);

  Bytes card(1 << 20, 0);
  std::copy(bytes.begin(), bytes.end(), card.begin());
  const TClusterGrid grid{0, 4096, 0, card.size()};
  const TRebuildResult result =
      RebuildPicture(TVolumeView{0, card}, grid, TOwnedRanges{}, 0, TRebuildLimits{});
  EXPECT_EQ(result.outcome, TRebuildOutcome::NotRebuildable) << result.reason;
  EXPECT_NE(result.reason.find("more blocks"), std::string::npos) << result.reason;
}

}  // namespace
}  // namespace bw
