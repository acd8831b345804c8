// The probe must call a whole picture valid, find where a damaged one stops
// being valid (in which unit, which row of MCUs), and never let libjpeg's
// errors or a failing row callback escape other than as a result.

#include "engine/deep/jpeg_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "testgen/fragmented_card.h"
#include "testgen/image_encoder.h"
#include "testgen/picture_generator.h"

namespace bw {
namespace {

using testgen::TPictureRecipe;
using Bytes = std::vector<uint8_t>;

Bytes Picture(int width, int height, bool progressive, int restart, uint64_t seed = 3) {
  TPictureRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.progressive = progressive;
  recipe.restartInterval = restart;
  recipe.seed = seed;
  recipe.fineTexture = true;
  return testgen::MakePicture(recipe);
}

// Split with offset 0 and origin 0, so unit k covers bytes [k*4096, (k+1)*4096); the stop.unit and
// stop.unitOffset expectations below depend on this grid.
std::vector<std::span<const uint8_t>> Units(const Bytes& bytes, uint64_t unitSize = 4096) {
  return SplitIntoUnits(bytes, 0, 0, unitSize);
}

// Every probe in these tests sees 4096-byte units; no test here sets a different size.
TProbeResult Probe(const Bytes& bytes, TProbeOptions options = {}) {
  return ProbeJpeg(Units(bytes), options);
}

struct TVariant {
  const char* name;
  int width, height;
  bool progressive;
  int restart;
};

class WholePictures : public ::testing::TestWithParam<TVariant> {};

TEST_P(WholePictures, AreValidToTheirEndMarker) {
  const TVariant& v = GetParam();
  Bytes bytes = Picture(v.width, v.height, v.progressive, v.restart);
  const size_t length = bytes.size();
  // The padding must stay unread: the probe has to stop at the end marker, so streamOffset equals
  // the unpadded length.
  bytes.resize(length + 5000, 0x5A);  // whatever follows in the last cluster

  std::vector<unsigned> rows;
  TProbeOptions options;
  // Each row holds (width + 7) / 8 bytes, e.g. 42 for the 333-wide variant; row indices must
  // arrive once each, counting up from zero.
  options.onRow = [&](unsigned index, std::span<const uint8_t> row) {
    rows.push_back(index);
    EXPECT_EQ(row.size(), (static_cast<size_t>(v.width) + 7) / 8);
    return true;
  };
  const TProbeResult r = Probe(bytes, options);
  ASSERT_EQ(r.outcome, TProbeOutcome::Valid) << r.message;
  EXPECT_EQ(r.stop.streamOffset, length);
  // A stop right on a unit boundary counts as the end of the earlier unit: for length 8192, unit =
  // 8191 / 4096 = 1 and unitOffset = 8191 % 4096 + 1 = 4096, not unit 2 at offset 0.
  EXPECT_EQ(r.stop.unit, (length - 1) / 4096);
  EXPECT_EQ(r.stop.unitOffset, (length - 1) % 4096 + 1);
  EXPECT_EQ(r.frame.width, static_cast<unsigned>(v.width));
  EXPECT_EQ(r.frame.height, static_cast<unsigned>(v.height));
  EXPECT_EQ(r.frame.progressive, v.progressive);
  EXPECT_EQ(r.frame.restartInterval, static_cast<unsigned>(v.restart));
  EXPECT_EQ(r.frame.imcuHeight, 16u);
  // MCU rows are 16 pixels high, so for 333x217 there are 21 MCUs per row and 14 MCU rows.
  EXPECT_EQ(r.frame.mcusPerRow, (static_cast<unsigned>(v.width) + 15) / 16);
  EXPECT_EQ(r.frame.imcuRows, (static_cast<unsigned>(v.height) + 15) / 16);
  EXPECT_EQ(r.frame.outputHeight, (static_cast<unsigned>(v.height) + 7) / 8);
  EXPECT_EQ(r.frame.outputComponents, 1u);
  ASSERT_EQ(rows.size(), r.frame.outputHeight);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], i);

  // Units libjpeg asked for carry the rows reached by then, in order within a scan.
  EXPECT_EQ(r.unitsRead, (length - 1) / 4096 + 1);
  // Within one scan, the MCU row reached can only grow from unit to unit; a new scan may start
  // lower again.
  for (size_t u = 1; u < r.unitsRead; ++u)
    if (r.scanAtUnit[u] == r.scanAtUnit[u - 1]) {
      EXPECT_GE(r.imcuRowAtUnit[u], r.imcuRowAtUnit[u - 1]);
    }
  // Units the probe never asked for, including those holding only the padding, keep kNotReached.
  for (size_t u = r.unitsRead; u < r.imcuRowAtUnit.size(); ++u)
    EXPECT_EQ(r.imcuRowAtUnit[u], kNotReached);
  // Only sequential pictures are held to this. A progressive picture's last unit belongs to a
  // later scan whose row count starts over.
  if (!v.progressive) {
    EXPECT_GT(r.imcuRowAtUnit[r.unitsRead - 1], r.frame.imcuRows / 2);
  }
}

// The variant names become the test names; 512 wide gives 32 MCUs per row, so RestartPerRow puts
// one restart interval on each MCU row.
INSTANTIATE_TEST_SUITE_P(Variants, WholePictures,
                         ::testing::Values(TVariant{"Baseline", 640, 480, false, 0},
                                           TVariant{"OddSize", 333, 217, false, 0},
                                           TVariant{"Restart", 640, 480, false, 4},
                                           TVariant{"RestartPerRow", 512, 384, false, 32},
                                           TVariant{"Progressive", 640, 480, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy of `bytes` with [at, at + size) replaced by `with` (repeated).
Bytes Overwrite(Bytes bytes, size_t at, size_t size, const Bytes& with) {
  // `with` repeats cyclically, so it must not be empty, and at + size must lie within bytes.
  for (size_t i = 0; i < size; ++i) bytes[at + i] = with[i % with.size()];
  return bytes;
}

TEST(DamagedPictures, StopBeingValidWhereTheDamageIs) {
  const Bytes good = Picture(800, 600, false, 0);
  const size_t data = testgen::ImageDataStart(good);
  // More than 12 units, so damage at unit 8 lies well inside the image data and far from the end
  // marker.
  ASSERT_GT(good.size(), 12 * 4096u);
  // 32768 is the first byte of unit 8; most cases expect the stop in exactly that unit.
  const size_t hit = 8 * 4096;
  Bytes random(4096);
  // The replacement cluster is computed from the index alone, so the damage is the same on every
  // run.
  for (size_t i = 0; i < random.size(); ++i)
    random[i] = static_cast<uint8_t>(i * 2654435761u >> 13);

  struct TCase {
    const char* name;
    Bytes bytes;
    TProbeOutcome outcome;
    size_t firstUnit, lastUnit;  // where the stop may lie
    bool allRows = false;        // the damage lies behind the last row of MCUs
  };
  // The end marker lands at offset 32768, the first bytes of unit 8, with many MCU rows still
  // undecoded.
  Bytes early(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(hit));
  early.push_back(0xFF);
  early.push_back(0xD9);
  Bytes extraneous = good;
  // Three bytes just before the end marker: every row decodes, and the fault appears only at the
  // very end.
  extraneous.insert(extraneous.end() - 2, {0x12, 0x34, 0x56});
  // For "cut short" only units 0 to 7 exist, so a stop in unit 8 marks where more data was needed.
  const std::vector<TCase> cases{
      {"random cluster", Overwrite(good, hit, 4096, random), TProbeOutcome::Corrupt, 8, 8},
      {"end marker too early", early, TProbeOutcome::Corrupt, 8, 8},
      {"bytes before the end marker", extraneous, TProbeOutcome::Corrupt, extraneous.size() / 4096,
       extraneous.size() / 4096, true},
      {"cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(hit)),
       TProbeOutcome::OutOfData, 8, 8},
      {"another picture's start", Overwrite(good, hit, 20, {0xFF, 0xD8, 0xFF, 0xE0}),
       TProbeOutcome::Corrupt, 8, 8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TProbeResult r = Probe(c.bytes);
    EXPECT_EQ(r.outcome, c.outcome) << r.message;
    EXPECT_TRUE(r.frame.headerRead);
    EXPECT_GE(r.stop.unit, c.firstUnit);
    EXPECT_LE(r.stop.unit, c.lastUnit);
    // In every case the header decodes, and the stop lies past the start of the image data.
    EXPECT_GT(r.stop.streamOffset, data);
    if (c.allRows) {
      EXPECT_EQ(r.stop.imcuRow, r.frame.imcuRows);
    } else {
      EXPECT_LT(r.stop.imcuRow, r.frame.imcuRows);
    }
  }
  // Whatever stop was found, the stream offset and the unit agree.
  const TProbeResult r = Probe(cases[0].bytes);
  // This is the same grid relation as in WholePictures: streamOffset = unit * 4096 + unitOffset.
  EXPECT_EQ(r.stop.streamOffset, r.stop.unit * 4096 + r.stop.unitOffset);
}

TEST(DamagedPictures, RestartMarkersOutOfSequenceAreCorrupt) {
  // A 640x480 picture has 40x30 = 1200 MCUs, so an interval of 2 gives hundreds of restart markers
  // and a 50th surely exists.
  Bytes bytes = Picture(640, 480, false, 2);
  const size_t data = testgen::ImageDataStart(bytes);
  int seen = 0;
  for (size_t i = data; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] >= 0xD0 && bytes[i + 1] <= 0xD7 && ++seen == 50) {
      // The marker number moves 3 ahead modulo 8: D1 becomes D4, and D6 becomes D1.
      bytes[i + 1] = static_cast<uint8_t>(0xD0 + (bytes[i + 1] - 0xD0 + 3) % 8);
      break;
    }
  ASSERT_EQ(seen, 50);
  const TProbeResult r = Probe(bytes);
  EXPECT_EQ(r.outcome, TProbeOutcome::Corrupt);
  // The outcome alone is not enough; the message must name the corruption too.
  EXPECT_NE(r.message.find("Corrupt"), std::string::npos) << r.message;
}

// A progressive picture cut behind any of its scans and given an end marker
// decodes without a warning, yet lacks the bits of the scans that never
// came: it is valid but not whole. Baseline and whole progressive pictures
// are whole.
TEST(ProgressivePictures, EndingBeforeTheirLastScanAreNotWhole) {
  const Bytes progressive = Picture(320, 240, true, 0);
  EXPECT_TRUE(Probe(progressive).Whole());
  EXPECT_TRUE(Probe(Picture(320, 240, false, 0)).Whole());
  // Markers behind the first scan's header: each begins the tables or the
  // header of the next scan (or is the end marker).
  const uint8_t startOfScan[] = {0xFF, 0xDA};
  const auto firstScan =
      std::search(progressive.begin(), progressive.end(), std::begin(startOfScan), std::end(startOfScan));
  ASSERT_NE(firstScan, progressive.end());
  std::vector<size_t> boundaries;
  for (size_t i = static_cast<size_t>(firstScan - progressive.begin()) + 2; i + 1 < progressive.size(); ++i) {
    const uint8_t code = progressive[i + 1];
    // Skipped: stuffed zero bytes, fill bytes, and restart markers. What remains begins tables, a
    // scan header, or the end marker.
    if (progressive[i] == 0xFF && code != 0x00 && code != 0xFF && (code < 0xD0 || code > 0xD7))
      boundaries.push_back(i);
  }
  ASSERT_GE(boundaries.size(), 5u);
  // The last boundary must be the end marker itself; it is dropped because cutting there would
  // give the whole picture back.
  ASSERT_EQ(boundaries.back(), progressive.size() - 2);  // the end marker
  boundaries.pop_back();
  // Each cut keeps only complete scans plus a new end marker.
  for (const size_t cut : boundaries) {
    SCOPED_TRACE(cut);
    Bytes early(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(cut));
    early.push_back(0xFF);
    early.push_back(0xD9);
    const TProbeResult r = Probe(early);
    EXPECT_TRUE(r.Valid()) << r.message;
    EXPECT_FALSE(r.Whole());
  }
}

TEST(ProbeLimits, HeadersMemoryAndScans) {
  Bytes noise(20000);
  // Noise with no picture header fails outright, rather than running out of data, and still
  // carries a message.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
  TProbeResult r = Probe(noise);
  EXPECT_EQ(r.outcome, TProbeOutcome::Failed);
  EXPECT_FALSE(r.frame.headerRead);
  EXPECT_FALSE(r.message.empty());

  const Bytes progressive = Picture(1024, 768, true, 0);
  TProbeOptions small;
  small.maxMemory = 1 << 20;  // its coefficients alone need several MiB
  r = Probe(progressive, small);
  EXPECT_EQ(r.outcome, TProbeOutcome::Failed) << r.message;
  // The header was read, so the failure came from the memory limit, not the parse.
  EXPECT_TRUE(r.frame.headerRead);

  TProbeOptions fewScans;
  fewScans.maxScans = 2;
  r = Probe(progressive, fewScans);
  EXPECT_EQ(r.outcome, TProbeOutcome::Failed);
  // With at most 2 scans allowed, the failure is reported at scan 3 or later.
  EXPECT_GE(r.stop.scan, 3);

  // No units at all counts as running out of data, not as a failure.
  EXPECT_EQ(ProbeJpeg({}).outcome, TProbeOutcome::OutOfData);
}

TEST(ProbeRows, CallbackStopsOrThrowsCleanly) {
  const Bytes bytes = Picture(640, 480, false, 0);
  TProbeOptions stop;
  // Returning false on row 5 ends the probe with Stopped before the end of the stream.
  stop.onRow = [](unsigned index, std::span<const uint8_t>) { return index < 5; };
  const TProbeResult r = Probe(bytes, stop);
  EXPECT_EQ(r.outcome, TProbeOutcome::Stopped);
  EXPECT_LT(r.stop.streamOffset, bytes.size());
  EXPECT_GE(r.stop.imcuRow, 3u);

  TProbeOptions fail;
  fail.onRow = [](unsigned index, std::span<const uint8_t>) -> bool {
    if (index == 7) throw std::runtime_error("row 7");
    return true;
  };
  // An exception from the callback reaches the caller as itself; it is not turned into a result.
  EXPECT_THROW(Probe(bytes, fail), std::runtime_error);
}

TEST(SplitIntoUnits, EndsUnitsOnTheGrid) {
  // All zero bytes suffice here: only unit boundaries are checked.
  const Bytes bytes(10000);
  struct TCase {
    uint64_t offset, origin, unit;
    std::vector<size_t> sizes;
  };
  // The first unit ends on the next grid line, origin plus a multiple of unit. For offset 5000 and
  // origin 0 that is 8192, giving 3192, then 4096, then 2712. For origin 30000 and offset 100,
  // 29900 % 4096 = 1228.
  const std::vector<TCase> cases{
      {0, 0, 4096, {4096, 4096, 1808}},
      {4096, 0, 4096, {4096, 4096, 1808}},
      {5000, 0, 4096, {3192, 4096, 2712}},
      {5000, 904, 4096, {4096, 4096, 1808}},
      {100, 30000, 4096, {1228, 4096, 4096, 580}},  // origin behind the bytes
      {0, 0, 20000, {10000}},
  };
  for (const TCase& c : cases) {
    std::vector<size_t> sizes;
    size_t total = 0;
    for (std::span<const uint8_t> unit : SplitIntoUnits(bytes, c.offset, c.origin, c.unit)) {
      // Units are contiguous views into the input, with no copies.
      EXPECT_EQ(unit.data(), bytes.data() + total);
      sizes.push_back(unit.size());
      total += unit.size();
    }
    EXPECT_EQ(sizes, c.sizes) << c.offset << " " << c.origin;
  }
  EXPECT_TRUE(SplitIntoUnits({}, 0, 0, 512).empty());
  // A unit size of zero is rejected rather than looping.
  EXPECT_THROW(SplitIntoUnits(bytes, 0, 0, 0), std::invalid_argument);
}

}  // namespace
}  // namespace bw
