// The one read path of both passes, used out of order as the deep pass does:
// unreadable bytes are zeros and recorded once however often they are read,
// and a drive that is gone ends the scan.
#include "engine/volume_read.h"

#include <gtest/gtest.h>

#include "support/memory_volume.h"

namespace bw::test {
namespace {

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
  return bytes;
}

TEST(VolumeRead, DamagedSectorsReadAsZerosAndAreRecordedOnceInOrder) {
  const auto bytes = Pattern(64 * 1024);
  TMemoryVolume volume(bytes);
  volume.AddBadRange(40 * 1024, 1024);
  volume.AddBadRange(8 * 1024, 512);
  TVolumeRead read(volume);
  std::vector<TUnreadableRange> unreadable;
  std::vector<uint8_t> buffer(16 * 1024);
  // Later stretch first, then an earlier one, then the later one again.
  for (const uint64_t at : {uint64_t{32 * 1024}, uint64_t{0}, uint64_t{36 * 1024}}) {
    SCOPED_TRACE(at);
    ASSERT_EQ(read.Read(at, buffer.data(), buffer.size(), unreadable), buffer.size());
    for (size_t i = 0; i < buffer.size(); ++i) {
      const uint64_t o = at + i;
      const bool bad = (o >= 40 * 1024 && o < 41 * 1024) || (o >= 8 * 1024 && o < 8 * 1024 + 512);
      ASSERT_EQ(buffer[i], bad ? 0 : bytes[o]) << o;
    }
  }
  EXPECT_EQ(unreadable, (std::vector<TUnreadableRange>{{8 * 1024, 512}, {40 * 1024, 1024}}));
  // Past the end: nothing; across it: what there is.
  EXPECT_EQ(read.Read(64 * 1024, buffer.data(), 10, unreadable), 0u);
  EXPECT_EQ(read.Read(64 * 1024 - 100, buffer.data(), 1000, unreadable), 100u);
}

TEST(VolumeRead, DriveThatIsGoneThrowsWhereverTheReadIs) {
  for (const int error : {ENXIO, ENODEV, ENOMEDIUM}) {
    TMemoryVolume volume(Pattern(64 * 1024));
    volume.FailFrom(16 * 1024, error);
    TVolumeRead read(volume);
    std::vector<TUnreadableRange> unreadable;
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(read.Read(0, buffer.data(), buffer.size(), unreadable), buffer.size());
    EXPECT_THROW(read.Read(20 * 1024, buffer.data(), buffer.size(), unreadable), EVolumeFailed);
    EXPECT_THROW(read.Read(14 * 1024, buffer.data(), buffer.size(), unreadable), EVolumeFailed);
    EXPECT_TRUE(unreadable.empty());
  }
}

TEST(VolumeRead, UnreadableRangesJoinWhereTheyOverlapOrTouch) {
  struct TCase {
    std::vector<TUnreadableRange> added;
    std::vector<TUnreadableRange> kept;
  };
  for (const TCase& c : std::vector<TCase>{
           {{{10, 5}, {0, 5}}, {{0, 5}, {10, 5}}},
           {{{10, 5}, {5, 5}}, {{5, 10}}},
           {{{0, 5}, {20, 5}, {3, 20}}, {{0, 25}}},
           {{{0, 5}, {20, 5}, {10, 2}}, {{0, 5}, {10, 2}, {20, 5}}},
           {{{0, 10}, {2, 3}}, {{0, 10}}},
           {{{0, 5}, {5, 0}}, {{0, 5}}},
       }) {
    std::vector<TUnreadableRange> ranges;
    for (const TUnreadableRange& r : c.added) AddUnreadable(ranges, r.offset, r.length);
    EXPECT_EQ(ranges, c.kept);
  }
}

}  // namespace
}  // namespace bw::test
