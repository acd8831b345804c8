// The block reader: runs across block ends, the end of the volume, damaged
// sectors and a device that goes away.
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "engine/carver_test_support.h"
#include "support/fake_jpeg.h"

namespace bw::test {
namespace {

// The bytes do not repeat every 256 positions, so a read from the wrong offset shows up. For
// example, i = 0 gives 0 while i = 256 gives (1792 + 1) mod 256 = 1, because i / 251 adds one more
// every 251 bytes.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Reads the whole volume through PeekBytes in steps of `step` bytes.
std::vector<uint8_t> ReadAllByPeeks(TBlockReader& reader, size_t step) {
  std::vector<uint8_t> out;
  for (;;) {
    const uint8_t* p = reader.PeekBytes(step);
    // PeekBytes returns nullptr once fewer than step bytes remain, so this loop stops short of the
    // end and the single-byte loop picks up the rest.
    if (p == nullptr) break;
    out.insert(out.end(), p, p + step);
    reader.Advance(step);
  }
  // What is left is shorter than a step.
  while (const uint8_t* p = reader.PeekBytes(1)) {
    out.push_back(*p);
    reader.Advance(1);
  }
  return out;
}

// 3 * B + 777 leaves a short last block. Steps of 1, 29 (which does not divide B), 4096 and
// kMaxPeek run in both reading modes. Each must return the volume byte for byte and count every
// byte as read.
TEST(BlockReader, PeeksSeeTheVolumeAsOneRun) {
  const auto bytes = Counting(3 * B + 777);
  for (const bool overlap : {true, false}) {
    for (const size_t step : {size_t{1}, size_t{29}, size_t{4096}, kMaxPeek}) {
      SCOPED_TRACE(step);
      TMemoryVolume volume(bytes);
      TBlockReader reader(volume, B, {}, overlap);
      reader.Start();
      EXPECT_EQ(ReadAllByPeeks(reader, step), bytes);
      EXPECT_TRUE(reader.Ended());
      EXPECT_EQ(reader.BytesRead(), bytes.size());
    }
  }
}

// Each case puts a peek on or across the boundary between the first and second block, from one
// byte on either side up to a full kMaxPeek starting three bytes before it. The returned pointer
// must show the bytes as one contiguous run.
TEST(BlockReader, RunsAtAndAcrossTheBlockEnd) {
  const auto bytes = Counting(2 * B + 100);
  struct Case {
    uint64_t position;
    size_t n;
  } cases[] = {{B - 1, 2}, {B, 29}, {B - 10, 10}, {B + 50, 4}, {B + 51, 4}, {B - 3, kMaxPeek}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    TMemoryVolume volume(bytes);
    TBlockReader reader(volume, B, {});
    reader.Start();
    reader.SetPosition(c.position);
    const uint8_t* p = reader.PeekBytes(c.n);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::equal(p, p + c.n, bytes.begin() + static_cast<std::ptrdiff_t>(c.position)));
  }
}

// The sizes cover a volume shorter than a block, exactly one block, one byte into a second block
// and exactly two blocks. A peek that reaches one byte past the end returns nullptr instead of a
// shorter run.
TEST(BlockReader, BytesPastTheEndDoNotExist) {
  for (const size_t size : {size_t{1000}, B, B + 1, 2 * B}) {
    SCOPED_TRACE(size);
    TMemoryVolume volume(Counting(size));
    TBlockReader reader(volume, B, {});
    reader.Start();
    reader.SetPosition(size - 4);
    EXPECT_NE(reader.PeekBytes(4), nullptr);
    EXPECT_EQ(reader.PeekBytes(5), nullptr);
    reader.SetPosition(size);
    EXPECT_TRUE(reader.Ended());
  }
}

// The volume reports ten blocks but holds only B + 500 bytes. The reader stops at the last byte it
// could actually read and returns nothing beyond it.
TEST(BlockReader, ReportedSizeLargerThanTheDataEndsAtTheLastByteRead) {
  TMemoryVolume volume(Counting(B + 500));
  volume.ReportSize(10 * B);
  TBlockReader reader(volume, B, {});
  reader.Start();
  EXPECT_EQ(ReadAllByPeeks(reader, 100).size(), B + 500);
}

// Start already takes the first block. The 5 * B + 3 bytes make six blocks, the last of them three
// bytes long.
TEST(BlockReader, EveryBlockIsTakenOnceInOrder) {
  TMemoryVolume volume(Counting(5 * B + 3));
  int taken = 0;
  TBlockReader reader(volume, B, {.blockTaken = [&] { ++taken; }});
  reader.Start();
  EXPECT_EQ(taken, 1);
  ReadAllByPeeks(reader, 1000);
  EXPECT_EQ(taken, 6);
}

// A scanner beside the carving sees every byte once, in volume order, a
// block at a time, with or without reading ahead, also when the scan ends
// before it moves into a short last block; never on the reader thread.
TEST(BlockReader, EveryBlockReachesTheScannerOnceInOrder) {
  for (const size_t size : {size_t{3 * B}, size_t{2 * B + 20}, size_t{B + 5000}, size_t{100}}) {
    for (const bool overlap : {true, false}) {
      SCOPED_TRACE(std::to_string(size) + (overlap ? " read ahead" : " on demand"));
      const std::vector<uint8_t> bytes = Counting(size);
      TMemoryVolume volume(bytes);
      std::vector<uint8_t> seen;
      const std::thread::id scanning = std::this_thread::get_id();
      TBlockReader reader(volume, B,
                          {.blockFilled =
                               [&](std::span<const uint8_t> block, uint64_t offset) {
                                 EXPECT_EQ(std::this_thread::get_id(), scanning);
                                 // offset must equal the number of bytes seen so far, which rules
                                 // out gaps, repeats and reordering.
                                 EXPECT_EQ(offset, seen.size());
                                 EXPECT_LE(block.size(), B);
                                 seen.insert(seen.end(), block.begin(), block.end());
                               }},
                          overlap);
      reader.Start();
      // Steps that stop short of the end: the carving may stop before the last block.
      while (reader.PeekBytes(64) != nullptr) reader.Advance(64);
      // By the time Stop returns, every byte must have reached the callback, although the loop
      // left the last size % 64 bytes unpeeked (36 of them for size 100).
      reader.Stop();
      EXPECT_TRUE(seen == bytes);
    }
  }
}

// Both 64 KiB and B + 100 are refused, while B is accepted throughout these tests. BlockSizeFor
// gives 52,428,800 for 512-byte sectors and 52,428,480 for 520-byte ones. Each is the largest
// multiple of the sector size not above 52,428,800; for 520 that is 100,824 × 520.
TEST(BlockReader, RejectsBlockSizesTheCarverCannotUse) {
  TMemoryVolume volume(Counting(1000));
  EXPECT_THROW(TBlockReader(volume, 64 * 1024, {}), std::invalid_argument);
  EXPECT_THROW(TBlockReader(volume, B + 100, {}), std::invalid_argument);
  EXPECT_EQ(TBlockReader::BlockSizeFor(512), 52'428'800u);
  EXPECT_EQ(TBlockReader::BlockSizeFor(520), 52'428'480u);
}

TEST(BlockReader, UnreadableSectorReadsAsZerosAndTheScanGoesOn) {
  // Noise holds no picture start, so only the two placed pictures can be carved.
  auto bytes = Noise(4 * B, 5);
  const auto before = FakeJpeg({.first = TFirstSegment::Jfif, .dataSize = 3000, .seed = 1});
  const auto after = FakeJpeg({.first = TFirstSegment::Exif, .dataSize = 3000, .seed = 2});
  Place(bytes, 1000, before);
  Place(bytes, 2 * B + 5000, after);
  TMemoryVolume volume(bytes);
  const uint64_t bad = B + 4096 + 512;  // one sector in the second block
  volume.AddBadRange(bad, 512);
  std::vector<TUnreadableRange> reported;
  TBlockReader reader(volume, B, {.unreadable = [&](const TUnreadableRange& r) { reported.push_back(r); }});
  reader.Start();
  TMemoryStream picture;
  TRecordingSink sink;
  std::atomic<bool> abort{false};
  RunPictureLoop(reader, picture, sink, abort);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].offset, bad);
  EXPECT_EQ(reported[0].length, 512u);
  EXPECT_EQ(CompletePictures(sink.carves), (std::vector<std::vector<uint8_t>>{before, after}));
  // The unreadable sector still counts towards BytesRead.
  EXPECT_EQ(reader.BytesRead(), bytes.size());

  // The bytes around the damage are the volume's own; the damage reads as zeros.
  TMemoryVolume again(bytes);
  again.AddBadRange(bad, 512);
  TBlockReader check(again, B, {});
  check.Start();
  auto read = ReadAllByPeeks(check, 4096);
  auto expected = bytes;
  std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(bad), 512, 0);
  EXPECT_EQ(read, expected);
}

// The damage runs from 1024 bytes before the first block end to 2048 bytes after it. It is
// reported as one range although two blocks hold it.
TEST(BlockReader, NeighbouringBadSectorsAreOneRange) {
  TMemoryVolume volume(Counting(3 * B));
  volume.AddBadRange(B - 1024, 3072);  // across the first block end
  TBlockReader reader(volume, B, {});
  reader.Start();
  ReadAllByPeeks(reader, 4096);
  ASSERT_EQ(reader.UnreadableRanges().size(), 1u);
  EXPECT_EQ(reader.UnreadableRanges()[0].offset, B - 1024);
  EXPECT_EQ(reader.UnreadableRanges()[0].length, 3072u);
}

TEST(BlockReader, DeviceThatDisappearsFailsTheScan) {
  // With goneAt 0 the very first read fails, and Start already performs that read, so Start sits
  // inside the try. The second case fails seven sectors into the second block. Either way the
  // exception carries the failing offset.
  for (const uint64_t goneAt : {uint64_t{0}, uint64_t{B + 7 * 512}}) {
    SCOPED_TRACE(goneAt);
    TMemoryVolume volume(Counting(3 * B));
    volume.FailFrom(goneAt, ENODEV);
    TBlockReader reader(volume, B, {});
    try {
      reader.Start();
      ReadAllByPeeks(reader, 4096);
      FAIL() << "no error";
    } catch (const EVolumeFailed& e) {
      EXPECT_EQ(e.Offset(), goneAt);
      EXPECT_NE(std::string(e.what()).find("stopped responding"), std::string::npos);
    }
  }
}

// The damage starts at B and runs B bytes longer than kMaxUnreadableRun, so it cannot be passed
// over as a stretch read as zeros.
TEST(BlockReader, LongUnreadableStretchFailsTheScan) {
  TMemoryVolume volume(std::vector<uint8_t>(kMaxUnreadableRun + 4 * B, 0));
  volume.AddBadRange(B, kMaxUnreadableRun + B);
  TBlockReader reader(volume, B, {});
  reader.Start();
  EXPECT_THROW(ReadAllByPeeks(reader, 4096), EVolumeFailed);
}

// The abort flag is set before Start. The damage spans 2 * B = 262,144 bytes, which is 512 sectors
// of 512 bytes. Fewer than 20 read calls therefore shows that the reader does not work through it
// sector by sector once abort is requested.
TEST(BlockReader, AbortStopsRetryingADamagedStretch) {
  TMemoryVolume volume(Counting(4 * B));
  volume.AddBadRange(B, 2 * B);
  std::atomic<bool> abort{true};
  TBlockReader reader(volume, B, {.abortRequested = &abort});
  reader.Start();
  ReadAllByPeeks(reader, 4096);
  EXPECT_LT(volume.ReadCalls(), 20u);
}

}  // namespace
}  // namespace bw::test
