/*
 * Tests the POSIX volume opener on pattern-filled image files in a fresh temporary folder per
 * test. It checks sizes and sector size, plain and retry reads at aligned, unaligned, short, end
 * and far-out offsets, and that every descriptor the opener holds on the image is read-only and
 * close-on-exec. It also checks which result and error each kind of non-volume gives, and the text
 * OpenFailureCause gives for permission errors as an ordinary user and as root.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix_volume.h"
#include "platform/open_failure.h"
#include "support/temp_folder.h"

namespace bw {
namespace {

using test::TTempFolder;

// Bytes that differ from sector to sector, so a read from the wrong offset shows.
uint8_t PatternByte(uint64_t offset) { return static_cast<uint8_t>((offset * 2654435761u) >> 13); }

// pwrite at the given offset lets a file hold data far past its start with nothing written before
// it. A failed ASSERT here returns only from this helper.
void WritePattern(int fd, uint64_t offset, size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = PatternByte(offset + i);
  ASSERT_EQ(::pwrite(fd, bytes.data(), length, static_cast<off_t>(offset)), static_cast<ssize_t>(length));
}

// Compares the first count bytes of the buffer with the pattern that starts at offset.
void ExpectPattern(const std::vector<uint8_t>& bytes, uint64_t offset, size_t count) {
  ASSERT_LE(count, bytes.size());
  for (size_t i = 0; i < count; ++i)
    ASSERT_EQ(bytes[i], PatternByte(offset + i)) << "at offset " << offset + i;
}

// An image of 1 MiB and 100 bytes (not a whole number of sectors).
class PosixVolumeTest : public ::testing::Test {
 protected:
  // 1048676 bytes: 2048 full sectors plus a tail of 100.
  static constexpr uint64_t kImageSize = (1 << 20) + 100;

  void SetUp() override {
    image = dir / "card.img";
    const int fd = ::open(image.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    WritePattern(fd, 0, kImageSize);
    ::close(fd);
  }

  TTempFolder dir;
  std::string image;
  TPosixVolumeOpener opener;
};

TEST_F(PosixVolumeTest, ImageFileHasItsSizeAndSectorsOf512) {
  TOpenOutcome outcome = opener.Open(image);
  ASSERT_EQ(outcome.result, TOpenResult::Ok);
  ASSERT_NE(outcome.volume, nullptr);
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.volume->Size(), kImageSize);
  EXPECT_EQ(outcome.volume->SectorSize(), 512u);
}

TEST_F(PosixVolumeTest, ReadsAtOffsetsUpToTheEnd) {
  TOpenOutcome outcome = opener.Open(image);
  ASSERT_EQ(outcome.result, TOpenResult::Ok);
  IVolume& volume = *outcome.volume;
  std::vector<uint8_t> buffer(8192);
  // The unaligned offsets 7 and 65539 are included, and the last read ends exactly at the end of
  // the image.
  for (uint64_t offset : {uint64_t{0}, uint64_t{7}, uint64_t{65536 + 3}, kImageSize - 8192}) {
    const TReadResult got = volume.ReadAt(offset, buffer.data(), buffer.size());
    EXPECT_EQ(got.error, 0);
    ASSERT_EQ(got.count, buffer.size());
    ExpectPattern(buffer, offset, got.count);
  }
  // Past the end: a short read, then the end.
  TReadResult got = volume.ReadAt(kImageSize - 50, buffer.data(), buffer.size());
  // Only 50 bytes remain before the end.
  EXPECT_EQ(got.count, 50u);
  ExpectPattern(buffer, kImageSize - 50, got.count);
  got = volume.ReadAt(kImageSize, buffer.data(), buffer.size());
  // At the end a read returns 0 bytes with no error, so the end of the image is not treated as a
  // failure.
  EXPECT_EQ(got.count, 0u);
  EXPECT_EQ(got.error, 0);
}

TEST_F(PosixVolumeTest, RetryReadsGiveTheSameBytes) {
  TOpenOutcome outcome = opener.Open(image);
  ASSERT_EQ(outcome.result, TOpenResult::Ok);
  IVolume& volume = *outcome.volume;
  const size_t unit = volume.RetryUnit();
  ASSERT_GT(unit, 0u);
  // A power of two has a single bit set, so for example 4096 & 4095 is 0.
  EXPECT_EQ(unit & (unit - 1), 0u) << "a power of two";
  EXPECT_TRUE(unit == 512 || unit == static_cast<size_t>(::sysconf(_SC_PAGESIZE))) << unit;

  // Single units, a range longer than the uncached buffer, and the tail.
  std::vector<uint8_t> buffer(3 << 20);
  // One unit is read at each of offsets 0, one unit and twenty units.
  for (uint64_t offset : {uint64_t{0}, uint64_t{unit}, uint64_t{20 * unit}}) {
    const TReadResult got = volume.RetryReadAt(offset, buffer.data(), unit);
    EXPECT_EQ(got.error, 0);
    ASSERT_EQ(got.count, unit);
    ExpectPattern(buffer, offset, unit);
  }
  // Asks for 3145728 bytes and gets all 1048676 bytes of the image in one call.
  TReadResult got = volume.RetryReadAt(0, buffer.data(), buffer.size());
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(got.count, kImageSize);
  ExpectPattern(buffer, 0, got.count);

  // Off the unit grid (not asked for by the reader, but must not go wrong).
  got = volume.RetryReadAt(7, buffer.data(), 1000);
  EXPECT_EQ(got.count, 1000u);
  ExpectPattern(buffer, 7, got.count);

  // With a unit of 512 or 4096 the last unit starts at 1048576, leaving a tail of 100 bytes.
  const uint64_t lastUnit = kImageSize / unit * unit;
  got = volume.RetryReadAt(lastUnit, buffer.data(), kImageSize - lastUnit);
  EXPECT_EQ(got.count, kImageSize - lastUnit);
  ExpectPattern(buffer, lastUnit, got.count);
}

TEST_F(PosixVolumeTest, ReadsBeyondFourGibibytes) {
  const std::string big = dir / "big.img";
  // 5368721465 bytes, past any 32-bit offset.
  const uint64_t far = (5ull << 30) + 12345;  // sparse: takes no space
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  WritePattern(fd, far, 4096);
  ::close(fd);
  TOpenOutcome outcome = opener.Open(big);
  ASSERT_EQ(outcome.result, TOpenResult::Ok);
  // The size ends where the written data ends.
  EXPECT_EQ(outcome.volume->Size(), far + 4096);
  std::vector<uint8_t> buffer(4096);
  const TReadResult got = outcome.volume->ReadAt(far, buffer.data(), buffer.size());
  ASSERT_EQ(got.count, buffer.size());
  ExpectPattern(buffer, far, got.count);
}

// The volume must never be writable through what the opener holds.
TEST_F(PosixVolumeTest, OpensNothingForWriting) {
  TOpenOutcome outcome = opener.Open(image);
  ASSERT_EQ(outcome.result, TOpenResult::Ok);
  outcome.volume->RetryUnit();  // also opens the uncached descriptor where it can
  // /proc/self/fd links give resolved absolute paths, so the image is compared in canonical form.
  const std::filesystem::path target = std::filesystem::canonical(image);
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // With the error_code form, an unreadable link gives an empty path and is skipped instead of
    // throwing.
    if (std::filesystem::read_symlink(entry.path(), error) != target) continue;
    ++found;
    const int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFL);
    // The access mode must be read-only and the descriptor must close on exec.
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_NE(::fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC, 0);
  }
  // At least one descriptor on the image must have been found.
  EXPECT_GE(found, 1);
}

TEST_F(PosixVolumeTest, FailuresGiveTheirResultAndCause) {
  const std::string empty = dir / "empty.img";
  test::WriteFile(empty, "");
  const std::string fifo = dir / "pipe";
  // Opening a FIFO for reading with no writer blocks by default.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct TCase {
    std::string path;
    TOpenResult result;
    int error;
  } const cases[] = {
      {dir.Path().string(), TOpenResult::OpenFailed, EISDIR},
      {dir / "missing.img", TOpenResult::OpenFailed, ENOENT},
      {empty, TOpenResult::NoMedium, ENOMEDIUM},
      {fifo, TOpenResult::OpenFailed, ENOTBLK},  // and does not hang
      {"/dev/null", TOpenResult::OpenFailed, ENOTBLK},
  };
  // Every failure leaves the volume null. An empty file counts as no medium, while a folder, a
  // FIFO and a character device are each refused with their own error.
  for (const TCase& c : cases) {
    const TOpenOutcome outcome = opener.Open(c.path);
    EXPECT_EQ(outcome.result, c.result) << c.path;
    EXPECT_EQ(outcome.error, c.error) << c.path;
    EXPECT_EQ(outcome.volume, nullptr) << c.path;
  }
}

// Only EACCES and EPERM get extra text: a hint when the caller is not root, and a note that the
// system refused when it is. Any other error gets just its plain message.
TEST(OpenFailureCause, SaysHowToGetPermissionOrThatTheSystemRefusedRoot) {
  const std::string userHint = "run as root, or join the disk group";
  const std::string rootText =
      "The system refused access to this device, even to the administrator (a container or a "
      "security policy may forbid it).";
  struct TCase {
    int error;
    bool isRoot;
    std::string expected;
  } const cases[] = {
      {ENOENT, false, "No such file or directory"},
      {ENOENT, true, "No such file or directory"},
      {EACCES, false, "Permission denied — " + userHint},
      {EPERM, false, "Operation not permitted — " + userHint},
      {EACCES, true, "Permission denied — " + rootText},
      {EPERM, true, "Operation not permitted — " + rootText},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(OpenFailureCause(c.error, c.isRoot), c.expected) << c.error << " root " << c.isRoot;
}

}  // namespace
}  // namespace bw
