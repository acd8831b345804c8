/*
 * Tests lookups that decide whether a path lies on a given device, name the device holding a path,
 * list the loop devices an image backs, and tell whether a device or image is mounted read-write.
 * Most tests give one made-up device the real device number of the test folder. The code under
 * test then stats the folder and walks the fake sysfs: from partitions up to whole disks, from
 * mappings down through their slaves, and through loop backing files. Where the number is no block
 * device, it uses the mount table instead. The last two tests use the real system and a fake
 * machine set up on its own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

#include "platform/fake_system.h"
#include "platform/same_volume.h"

namespace bw {
namespace {

using test::TFakeSystem;
using test::TTempFolder;

// A device number split into its major and minor parts.
struct TDeviceNumber {
  unsigned major = 0;
  unsigned minor = 0;
};

// Returns the number of the device that holds path, not the number of a device node itself. If
// stat fails, the test records a failure and the result is 0:0.
TDeviceNumber DeviceOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {::major(info.st_dev), ::minor(info.st_dev)};
}

// The fake machine gives the real device number of the test's folder to a
// device of its own choosing, so the lookup runs on a real stat().
class SameVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folderDevice = DeviceOf(folder.Path().string());
    // The made-up devices must not take the folder's real number.
    disk = folderDevice.major == 8 ? 65 : 8;
    // Minors follow the usual pattern for sd disks: 0, 1, 2 for sda and 16, 17 for sdb. Sizes are
    // in sectors.
    sys.AddDisk("sda", disk, 0, 4096);
    sys.AddPartition("sda", "sda1", 1, disk, 1, 1024);
    sys.AddPartition("sda", "sda2", 2, disk, 2, 2048);
    sys.AddDisk("sdb", disk, 16, 4096);
    sys.AddPartition("sdb", "sdb1", 1, disk, 17, 4096);
  }

  TTempFolder folder;
  TDeviceNumber folderDevice;
  unsigned disk = 8;
  TFakeSystem sys;
};

TEST_F(SameVolumeTest, FolderOnAMappingCountsForEverythingBelowIt) {
  // The folder lies on an encrypted volume built on sda2.
  sys.AddVirtual("dm-0", folderDevice.major, folderDevice.minor, 2048);
  sys.AddSlave("dm-0", "sda2");
  const std::string inside = folder.Path().string();
  // This path does not exist yet, and it must give the same answers as the folder itself.
  const std::string notYetCreated = folder / "recovered/2019-05";
  for (const std::string& target : {inside, notYetCreated}) {
    EXPECT_TRUE(FolderIsOnVolume(target, sys.Node("dm-0"), sys.Paths())) << target;
    EXPECT_TRUE(FolderIsOnVolume(target, sys.Node("sda2"), sys.Paths())) << target;
    EXPECT_TRUE(FolderIsOnVolume(target, sys.Node("sda"), sys.Paths())) << target;
    EXPECT_FALSE(FolderIsOnVolume(target, sys.Node("sda1"), sys.Paths())) << target;
    EXPECT_FALSE(FolderIsOnVolume(target, sys.Node("sdb"), sys.Paths())) << target;
    EXPECT_FALSE(FolderIsOnVolume(target, sys.Node("sdb1"), sys.Paths())) << target;
  }
  // The answer is a node path under the fake devRoot, not under /dev.
  EXPECT_EQ(DeviceNameHoldingPath(notYetCreated, sys.Paths()), sys.Node("dm-0"));
}

TEST_F(SameVolumeTest, FolderOnAPartitionCountsForItsWholeDisk) {
  sys.AddDisk("sdc", disk, 32, 4096);
  sys.AddPartition("sdc", "sdc1", 1, disk, 33, 2048);
  // sdc2 holds the folder, so its disk counts but its sibling sdc1 does not.
  sys.AddPartition("sdc", "sdc2", 2, folderDevice.major, folderDevice.minor, 2048);
  EXPECT_TRUE(FolderIsOnVolume(folder / "out", sys.Node("sdc2"), sys.Paths()));
  EXPECT_TRUE(FolderIsOnVolume(folder / "out", sys.Node("sdc"), sys.Paths()));
  EXPECT_FALSE(FolderIsOnVolume(folder / "out", sys.Node("sdc1"), sys.Paths()));
  EXPECT_FALSE(FolderIsOnVolume(folder / "out", sys.Node("sda"), sys.Paths()));
  EXPECT_EQ(DeviceNameHoldingPath(folder / "out", sys.Paths()), sys.Node("sdc2"));
}

TEST_F(SameVolumeTest, FolderInsideAnImageCountsForTheVolumeHoldingTheImage) {
  // The folder lies on a mounted image; the image file lies on sdb1 (any
  // real file will do: /proc/version has a device number of its own).
  const TDeviceNumber imageDevice = DeviceOf("/proc/version");
  // The two numbers must differ, or the folder and the image file would resolve to the same fake
  // device.
  ASSERT_FALSE(imageDevice.major == folderDevice.major && imageDevice.minor == folderDevice.minor);
  sys.AddVirtual("loop3", folderDevice.major, folderDevice.minor, 2048);
  sys.SetAttribute("loop3", "loop/backing_file", "/proc/version");
  // The chain runs folder → loop3 → its backing file /proc/version → dm-5, which owns that file's
  // number → sdb1 → sdb.
  sys.AddVirtual("dm-5", imageDevice.major, imageDevice.minor, 4096);
  sys.AddSlave("dm-5", "sdb1");
  EXPECT_TRUE(FolderIsOnVolume(folder / "out", sys.Node("loop3"), sys.Paths()));
  EXPECT_TRUE(FolderIsOnVolume(folder / "out", sys.Node("sdb1"), sys.Paths()));
  EXPECT_TRUE(FolderIsOnVolume(folder / "out", sys.Node("sdb"), sys.Paths()));
  EXPECT_FALSE(FolderIsOnVolume(folder / "out", sys.Node("sda"), sys.Paths()));
}

TEST_F(SameVolumeTest, FileSystemsWithoutABlockDeviceNumberUseTheMountSource) {
  // As on btrfs: the folder's device number is not a block device.
  const std::string mountPoint = std::filesystem::canonical(folder.Path()).string();
  sys.AddMount(0, 1, "/", "ext4", sys.Node("sda1"));
  // The folder's number gets no fake device, only this mount entry, so the answer comes from the
  // mount source sdb1. "a/b" does not need to exist.
  sys.AddMount(folderDevice.major, folderDevice.minor, mountPoint, "btrfs", sys.Node("sdb1"));
  EXPECT_TRUE(FolderIsOnVolume(folder / "a/b", sys.Node("sdb"), sys.Paths()));
  EXPECT_FALSE(FolderIsOnVolume(folder / "a/b", sys.Node("sda"), sys.Paths()));
  EXPECT_EQ(DeviceNameHoldingPath(folder / "a/b", sys.Paths()), sys.Node("sdb1"));

  TFakeSystem memoryOnly;
  memoryOnly.AddMount(folderDevice.major, folderDevice.minor, mountPoint, "tmpfs", "tmpfs");
  // A source that is no device node is returned as it stands, and it matches no volume.
  EXPECT_EQ(DeviceNameHoldingPath(folder / "a", memoryOnly.Paths()), "tmpfs");
  EXPECT_FALSE(FolderIsOnVolume(folder / "a", memoryOnly.Node("sda"), memoryOnly.Paths()));
}

TEST_F(SameVolumeTest, AnImageFileIsNoVolume) {
  sys.AddVirtual("dm-0", folderDevice.major, folderDevice.minor, 2048);
  test::WriteFile(folder.Path() / "card.img", std::string(1024, '\0'));
  // A plain file that backs no loop device is no volume, and neither is a missing path.
  EXPECT_FALSE(FolderIsOnVolume(folder.Path().string(), folder / "card.img", sys.Paths()));
  EXPECT_FALSE(FolderIsOnVolume(folder.Path().string(), folder / "missing.img", sys.Paths()));
}

TEST_F(SameVolumeTest, AnImageThatBacksALoopDeviceStandsForIt) {
  // card.img is attached as loop4 (with a partition loop4p1) and as loop5;
  // the folder lies on a mount of loop4p1, so writing there writes into the
  // image. The backing file is named by another path to the same file.
  const std::string image = folder / "card.img";
  test::WriteFile(image, std::string(1024, '\0'));
  const std::string alias = folder / "alias.img";
  std::filesystem::create_symlink(image, alias);
  test::WriteFile(folder.Path() / "other.img", std::string(1024, '\0'));
  // The loop devices use major disk+1, apart from the fake sd disks.
  sys.AddVirtual("loop4", disk + 1, 4, 2);
  sys.SetAttribute("loop4", "loop/backing_file", alias);
  // The folder's number goes to loop4p1, so writing into the folder writes into the image through
  // loop4.
  sys.AddPartition("loop4", "loop4p1", 1, folderDevice.major, folderDevice.minor, 1);
  sys.AddVirtual("loop5", disk + 1, 5, 2);
  sys.SetAttribute("loop5", "loop/backing_file", image);
  sys.AddVirtual("loop6", disk + 1, 6, 2);
  sys.SetAttribute("loop6", "loop/backing_file", folder / "other.img");

  // loop4 is matched through the alias link, so backing paths are compared after resolving. loop6
  // backs another file, and the names come back in natural order.
  EXPECT_EQ(LoopDevicesBackedBy(image, sys.Paths()), (std::vector<std::string>{"loop4", "loop5"}));
  EXPECT_TRUE(LoopDevicesBackedBy(folder / "missing.img", sys.Paths()).empty());
  EXPECT_TRUE(FolderIsOnVolume(folder / "out", image, sys.Paths()));
  EXPECT_FALSE(FolderIsOnVolume(folder / "out", folder / "other.img", sys.Paths()));

  EXPECT_FALSE(IsMountedReadWrite(image, sys.Paths()));
  sys.AddMount(disk + 1, 5, "/media/card", "vfat", sys.Node("loop5"), "ro");
  // A read-only mount of loop5 does not count.
  EXPECT_FALSE(IsMountedReadWrite(image, sys.Paths()));
  sys.AddMount(folderDevice.major, folderDevice.minor, "/media/card-part", "ext2", sys.Node("loop4p1"), "rw");
  // A read-write mount of a partition of any loop device on the image counts for the image.
  EXPECT_TRUE(IsMountedReadWrite(image, sys.Paths()));
  EXPECT_FALSE(IsMountedReadWrite(folder / "other.img", sys.Paths()));
}

TEST(SameVolume, RealFolderIsOnTheDeviceHoldingIt) {
  TTempFolder folder;
  const std::string device = DeviceNameHoldingPath(folder.Path().string());
  // Where the temporary folder lies on something that is not a /dev node, the real lookup has
  // nothing to compare, so the test is skipped.
  if (device.rfind("/dev/", 0) != 0) GTEST_SKIP() << "the temporary folder lies on " << device;
  EXPECT_TRUE(FolderIsOnVolume(folder / "new/folder", device));
  EXPECT_FALSE(FolderIsOnVolume(folder / "new/folder", "/dev/null"));
}

TEST(MountedReadWrite, DeviceOrAnythingBuiltOnItMountedReadWrite) {
  TFakeSystem sys;
  sys.AddDisk("sda", 8, 0, 4096);
  sys.AddPartition("sda", "sda1", 1, 8, 1, 2048);
  sys.AddPartition("sda", "sda2", 2, 8, 2, 2048);
  sys.AddDisk("sdb", 8, 16, 4096);
  sys.AddPartition("sdb", "sdb1", 1, 8, 17, 4096);
  sys.AddDisk("sdc", 8, 32, 4096);
  sys.AddPartition("sdc", "sdc2", 2, 8, 34, 4096);
  sys.AddVirtual("dm-1", 253, 1, 4096);
  sys.AddSlave("dm-1", "sdc2");
  sys.AddDisk("sdd", 8, 48, 4096);
  sys.AddMount(8, 1, "/media/My Card", "vfat", sys.Node("sda1"), "rw");
  sys.AddMount(8, 17, "/media/ro", "ext4", sys.Node("sdb1"), "ro");
  sys.AddMount(253, 1, "/media/secret", "ext4", "/dev/mapper/secret", "rw");
  // sdd is mounted with the non-block number 0:44, so only the mount source can link it to sdd.
  sys.AddMount(0, 44, "/media/pool", "btrfs", sys.Node("sdd"), "rw");

  struct TCase {
    const char* device;
    bool readWrite;
  } const cases[] = {{"sda", true},  {"sda1", true}, {"sda2", false}, {"sdb", false},
                     {"sdb1", false}, {"sdc", true},  {"sdc2", true},  {"sdd", true}};
  // A disk counts if any of its partitions is mounted read-write (sda). sda2 and the read-only
  // sdb1 do not count. sdc counts through dm-1, whose mount has a /dev/mapper source but dm-1's
  // number 253:1. sdd counts through its mount source.
  for (const TCase& c : cases)
    EXPECT_EQ(IsMountedReadWrite(sys.Node(c.device), sys.Paths()), c.readWrite) << c.device;
  // A path that does not exist counts as not mounted.
  EXPECT_FALSE(IsMountedReadWrite("/nonexistent/card.img", sys.Paths()));
}

}  // namespace
}  // namespace bw
