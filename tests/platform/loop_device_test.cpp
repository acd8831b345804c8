// Runs only as root where loop devices can be attached (as in CI): a small
// image is attached read-only and must appear as a drive and read as a real
// block device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/drive_table.h"
#include "platform/posix_volume.h"
#include "platform/open_failure.h"
#include "platform/same_volume.h"
#include "support/attached_image.h"
#include "support/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// 8 MiB, that is 8388608 bytes, which the caption below shows as "8.4 MB".
constexpr uint64_t kImageSize = 8 << 20;
// 1 MiB is sector 2048 of 512 bytes, matching the start=2048 given to sfdisk.
constexpr uint64_t kPartitionStart = 1 << 20;

// Multiplies the offset by a fixed odd number and shifts, so neighbouring bytes differ and a read
// from the wrong offset fails the comparison.
uint8_t LoopPatternByte(uint64_t offset) { return static_cast<uint8_t>((offset * 2246822519u) >> 11); }

// Checks up to ten times, 20 ms apart, so it waits about 200 ms at most, then reports whether the
// path exists.
bool WaitFor(const std::string& path) {
  for (int i = 0; i < 10 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(path);
}

using test::RunCommand;
using test::TAttachedImage;

class LoopDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "attaching a loop device needs root";
    if (!fs::exists("/dev/loop-control")) GTEST_SKIP() << "no loop devices here (/dev/loop-control missing)";
    // The canonical path is what the drive's backingFile is compared against below.
    image = fs::canonical(dir.Path()).string() + "/card.img";
    const int fd = ::open(image.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> bytes(kImageSize);
    for (uint64_t i = 0; i < kImageSize; ++i) bytes[i] = LoopPatternByte(i);
    // The whole image goes out in one write of 8 MiB.
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    // One partition from 1 MiB to the end; only the first sector changes.
    if (std::system(("echo 'start=2048, type=83' | sfdisk -q '" + image + "' >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << "sfdisk is not available";
    attached = std::make_unique<TAttachedImage>(image);
    // An empty device name means the image could not be attached.
    if (attached->Device().empty()) GTEST_SKIP() << "losetup could not attach an image";
    name = fs::path(attached->Device()).filename().string();
    // The partition name is the loop name plus "p1", for example loop7 gives loop7p1.
    partition = name + "p1";
    // Kernels without the partition-table parser get the partition from partx.
    if (!WaitFor("/dev/" + partition)) RunCommand("partx -a '" + attached->Device() + "'");
    // If the partition still has not appeared, SetUp carries on, and each test skips its partition
    // half.
    WaitFor("/dev/" + partition);
  }

  // Reads 64 KiB at volumeOffset, by plain or retry read, and checks it against the pattern from
  // imageOffset. The two offsets differ by the partition start when the volume is the partition.
  void ExpectPatternRead(IVolume& volume, uint64_t volumeOffset, uint64_t imageOffset, bool retry) {
    std::vector<uint8_t> buffer(64 * 1024);
    const TReadResult got = retry ? volume.RetryReadAt(volumeOffset, buffer.data(), buffer.size())
                                  : volume.ReadAt(volumeOffset, buffer.data(), buffer.size());
    EXPECT_EQ(got.error, 0);
    ASSERT_EQ(got.count, buffer.size());
    for (size_t i = 0; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], LoopPatternByte(imageOffset + i)) << "at " << volumeOffset + i;
  }

  test::TTempFolder dir;
  std::string image;
  // Members are destroyed in reverse order, so attached goes before dir removes the folder that
  // holds the image.
  std::unique_ptr<TAttachedImage> attached;
  std::string name, partition;
};

TEST_F(LoopDeviceTest, AttachedImageIsADriveWithItsPartition) {
  const std::vector<TDrive> drives = DiscoverDrives();
  const TDrive* disk = FindDriveByDevice(drives, attached->Device());
  ASSERT_NE(disk, nullptr) << "not listed: " << attached->Device();
  EXPECT_EQ(disk->kernelName, name);
  EXPECT_EQ(disk->backingFile, image);
  EXPECT_TRUE(disk->wholeDisk);
  EXPECT_EQ(disk->sizeBytes, kImageSize);
  EXPECT_GE(disk->letter, 'D');
  // The caption's first five characters are "[", the letter, ":]" and a space.
  EXPECT_EQ(disk->caption.substr(0, 5), std::string("[") + disk->letter + ":] ");
  EXPECT_NE(disk->caption.find("card.img · " + name + " · 8.4 MB"), std::string::npos) << disk->caption;
  EXPECT_EQ(FindDriveByLetter(drives, disk->letter), disk);

  if (!fs::exists("/dev/" + partition)) GTEST_SKIP() << "the partition did not appear";
  const TDrive* part = FindDriveByDevice(drives, "/dev/" + partition);
  ASSERT_NE(part, nullptr) << "partition not listed: " << partition;
  EXPECT_EQ(part->parentKernelName, name);
  // The partition takes the letter right after its disk's.
  EXPECT_EQ(part->letter, disk->letter + 1);
  // The partition runs from 1 MiB to the end: 8388608 − 1048576 = 7340032 bytes.
  EXPECT_EQ(part->sizeBytes, kImageSize - kPartitionStart);
}

TEST_F(LoopDeviceTest, OpenerReadsItAsABlockDevice) {
  TPosixVolumeOpener opener;
  TOpenOutcome whole = opener.Open(attached->Device());
  ASSERT_EQ(whole.result, TOpenResult::Ok) << OpenFailureCause(whole.error, true);
  EXPECT_EQ(whole.volume->Size(), kImageSize);
  EXPECT_EQ(whole.volume->SectorSize(), 512u);
  EXPECT_EQ(whole.volume->RetryUnit(), 512u);  // uncached reads work on loop devices
  ExpectPatternRead(*whole.volume, 4096, 4096, false);
  // This 64 KiB ends exactly at the last byte of the image.
  ExpectPatternRead(*whole.volume, kImageSize - 65536, kImageSize - 65536, true);

  if (!fs::exists("/dev/" + partition)) GTEST_SKIP() << "the partition did not appear";
  TOpenOutcome part = opener.Open("/dev/" + partition);
  ASSERT_EQ(part.result, TOpenResult::Ok) << OpenFailureCause(part.error, true);
  EXPECT_EQ(part.volume->Size(), kImageSize - kPartitionStart);
  // Byte 0 of the partition is byte 1048576 of the image.
  ExpectPatternRead(*part.volume, 0, kPartitionStart, false);
  ExpectPatternRead(*part.volume, 512, kPartitionStart + 512, true);
}

TEST_F(LoopDeviceTest, NeitherMountedNorHoldingTheTestFolder) {
  // The image was attached read-only and never mounted, and the test folder lies on another
  // device.
  EXPECT_FALSE(IsMountedReadWrite(attached->Device()));
  EXPECT_FALSE(FolderIsOnVolume(dir / "out", attached->Device()));
}

}  // namespace
}  // namespace bw
