// Numbers in a card's bytes that point anywhere: picture headers whose
// multi-picture index lies about its offsets and partition tables that run
// past the 64-bit range. Nothing is read outside the bytes given, and the
// kept fuzz inputs replay cleanly in the ordinary build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/deep/cluster_geometry.h"
#include "engine/deep/segment_chain.h"
#include "fuzz/deep_exercise.h"
#include "testgen/file_bytes.h"
#include "testgen/hostile_headers.h"

namespace bw {
namespace {

// Rooted at BW_SOURCE_DIR rather than the working directory, so the fixtures are found wherever
// the test binary runs.
std::filesystem::path DeepFixtures() {
  return std::filesystem::path(BW_SOURCE_DIR) / "tests" / "fixtures" / "deep";
}

// The returned reader holds a reference to bytes, which must outlive it. A read starting at or
// past the end gives no bytes, and one running past the end is cut short, so with 100 bytes a read
// of 20 at offset 90 gives 10.
TSourceRead ReaderOf(const std::vector<uint8_t>& bytes) {
  return [&bytes](uint64_t offset, size_t length) {
    if (offset >= bytes.size()) return std::vector<uint8_t>();
    // The shorter length is taken in 64 bits before narrowing, and it is at most the bytes left,
    // so the cast never truncates.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, bytes.size() - offset));
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
  };
}

TEST(HostileInput, MultiPictureIndexOffsetsOutsideTheSegmentAreIgnored) {
  for (const bool big : {false, true}) {
    // These are offsets near the top of the 32-bit range, half of it, and 36. Each must leave the
    // chain well formed with no picture indexed.
    for (const uint32_t directory : {0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFF6u, 0x7FFFFFFFu, 36u}) {
      SCOPED_TRACE(std::to_string(directory) + (big ? " big-endian" : " little-endian"));
      const std::vector<uint8_t> header = testgen::MultiPictureIndexHeader(directory, big);
      const TSegmentChain chain = CheckSegmentChain(header);
      EXPECT_EQ(chain.status, TChainStatus::WellFormed) << chain.problem;
      EXPECT_TRUE(chain.indexedPictures.empty());
    }
    // The well-placed index is read (its one entry names no picture).
    const TSegmentChain sane = CheckSegmentChain(testgen::MultiPictureIndexHeader(8, big));
    EXPECT_EQ(sane.status, TChainStatus::WellFormed) << sane.problem;
  }
}

TEST(HostileInput, PartitionsPastTheSourceOrThe64BitRangeAreLeftOut) {
  struct TCase {
    uint64_t first, last;
    bool kept;
  };
  // 8 MiB is 16384 sectors of 512 bytes, the last of them being sector 16383.
  const uint64_t sourceSize = 8 << 20;
  // A last sector of 16384 lies past the source, while 16383 is kept. With a last sector of
  // ~0/512, (last + 1) * 512 comes to 2^64 and wraps.
  for (const TCase& c : {TCase{8, 7999, true}, TCase{8, ~uint64_t{0}, false},
                         TCase{8, (~uint64_t{0}) / 512, false}, TCase{~uint64_t{0} - 1, ~uint64_t{0}, false},
                         TCase{8, sourceSize / 512, false}, TCase{8, sourceSize / 512 - 1, true}}) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    const std::vector<uint8_t> disk = testgen::GptDisk(4096, c.first, c.last);
    const std::vector<TPartition> partitions = ReadPartitionTable(ReaderOf(disk), sourceSize);
    ASSERT_EQ(partitions.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      // Sectors become bytes: 8..7999 starts at 4096 and spans 7992 * 512 = 4091904 bytes.
      EXPECT_EQ(partitions[0].start, c.first * 512);
      EXPECT_EQ(partitions[0].size, (c.last - c.first + 1) * 512);
    }
  }
}

TEST(HostileInput, KeptFuzzInputsReplayCleanly) {
  size_t files = 0;
  for (const char* folder : {"regressions", "volumes"}) {
    for (const auto& entry : std::filesystem::directory_iterator(DeepFixtures() / folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      const std::vector<uint8_t> bytes = testgen::ReadWholeFile(entry.path().string());
      EXPECT_NO_THROW(fuzz::ExerciseSegmentChain(bytes));
      EXPECT_NO_THROW(fuzz::ExerciseVolumeLayout(bytes));
      ++files;
    }
  }
  // This keeps empty fixture folders from letting the loop pass with nothing replayed.
  EXPECT_GT(files, 0u) << "no inputs in " << DeepFixtures();
}

}  // namespace
}  // namespace bw
