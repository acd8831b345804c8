/*
 * Checks DiscoverDrives against fake sysfs, udev and mountinfo trees built by TFakeSystem. The
 * volume holding / gets C, found through the mount's device number, its source path or stacked
 * mappings. The other listed volumes take D onward, each partition right after its disk, and
 * letters stop at Z. RAM, zram and md devices, empty loops and read-only squashfs loops are left
 * out. Captions join vendor and model (or the image file name), kernel name, decimal size,
 * filesystem type and label.
 */
#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "platform/fake_system.h"

namespace bw {
namespace {

using test::TFakeSystem;

// Writes one "letter=name " pair per drive, trailing space included, so a whole list compares as
// one string.
std::string Letters(const std::vector<TDrive>& drives) {
  std::string text;
  for (const TDrive& drive : drives) text += std::string(1, drive.letter) + "=" + drive.kernelName + " ";
  return text;
}

// A laptop: root on an encrypted volume inside the NVMe disk, a card reader
// with a card, an empty reader, a card image attached with partitions, and
// the devices that must not be listed.
class DriveTableTest : public ::testing::Test {
 protected:
  // Sizes are given in 512-byte sectors: sda1's 62325760 sectors are 31910789120 bytes, shown as
  // "31.9 GB".
  void SetUp() override {
    sys.AddDisk("nvme0n1", 259, 0, 1000215216, "", "Samsung SSD 980 1TB");
    sys.AddPartition("nvme0n1", "nvme0n1p1", 1, 259, 1, 1048576);
    sys.AddPartition("nvme0n1", "nvme0n1p2", 2, 259, 2, 999164000);
    // dm-0 holds /, and its only slave is nvme0n1p2, which therefore becomes C.
    sys.AddVirtual("dm-0", 253, 0, 999000000);
    sys.AddSlave("dm-0", "nvme0n1p2");
    sys.AddMount(253, 0, "/", "ext4", "/dev/mapper/root");

    sys.AddDisk("sda", 8, 0, 62333952, "SanDisk", "Ultra");
    sys.AddPartition("sda", "sda1", 1, 8, 1, 62325760);
    // The encoded label turns \x20 into a space, and the caption shows "CARD 2019" rather than
    // "CARD_2019".
    sys.AddUdevRecord(8, 1, {"E:ID_FS_TYPE=vfat", "E:ID_FS_LABEL=CARD_2019", "E:ID_FS_LABEL_ENC=CARD\\x202019"});
    sys.AddDisk("sdb", 8, 16, 0, "Generic", "STORAGE DEVICE");  // no card in it
    sys.AddDisk("sr0", 11, 0, 0, "HL-DT-ST", "DVDRAM GP57EB40");

    sys.AddVirtual("loop0", 7, 0, 131072);
    sys.SetAttribute("loop0", "loop/backing_file", "/home/user/images/card.img");
    sys.AddPartition("loop0", "loop0p1", 1, 259, 8, 129024);
    // loop1 has no size and no backing file, so it is not listed.
    sys.AddVirtual("loop1", 7, 1, 0);  // nothing attached
    sys.AddVirtual("loop2", 7, 2, 112000);
    sys.SetAttribute("loop2", "loop/backing_file", "/var/lib/snapd/snaps/core22_1380.snap");
    sys.SetAttribute("loop2", "ro", "1");
    sys.AddUdevRecord(7, 2, {"E:ID_FS_TYPE=squashfs"});
    sys.AddVirtual("loop10", 7, 10, 2048);
    // The newline in the backing file name shows up as a space in the caption: "disk .img".
    sys.SetAttribute("loop10", "loop/backing_file", "/srv/disk\n.img");
    sys.SetAttribute("loop10", "ro", "1");  // read-only but no snapshot: listed
    sys.AddUdevRecord(7, 10, {"E:ID_FS_TYPE=ext4"});

    sys.AddVirtual("ram0", 1, 0, 8192);
    sys.AddVirtual("zram0", 252, 0, 8192);
    sys.AddVirtual("md0", 9, 0, 8192);
  }

  TFakeSystem sys;
};

TEST_F(DriveTableTest, RootVolumeIsCAndTheOthersFollowInOrder) {
  const std::vector<TDrive> drives = DiscoverDrives(sys.Paths());
  // Letters run without gaps from C to L; ram0, zram0, md0, loop1 and loop2 get none.
  EXPECT_EQ(Letters(drives),
            "C=nvme0n1p2 D=nvme0n1 E=nvme0n1p1 F=sda G=sda1 H=sdb I=sr0 J=loop0 K=loop0p1 L=loop10 ");
}

TEST_F(DriveTableTest, DescribesEachVolume) {
  const std::vector<TDrive> drives = DiscoverDrives(sys.Paths());
  const TDrive* card = FindDriveByLetter(drives, 'g');
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->kernelName, "sda1");
  EXPECT_EQ(card->devicePath, sys.Node("sda1"));
  EXPECT_FALSE(card->wholeDisk);
  EXPECT_EQ(card->parentKernelName, "sda");
  EXPECT_EQ(card->major, 8u);
  EXPECT_EQ(card->minor, 1u);
  EXPECT_EQ(card->sizeBytes, 62325760ull * 512);
  EXPECT_EQ(card->displayName, "SanDisk Ultra · sda1 · 31.9 GB vfat \"CARD 2019\" (G:)");
  EXPECT_EQ(card->caption, "[G:] SanDisk Ultra · sda1 · 31.9 GB vfat \"CARD 2019\" ");

  // 999164000 sectors are 511571968000 bytes, shown as "511.6 GB". With no udev record for this
  // volume, no type or label follows the size.
  EXPECT_EQ(FindDriveByLetter(drives, 'C')->caption, "[C:] Samsung SSD 980 1TB · nvme0n1p2 · 511.6 GB ");
  EXPECT_EQ(FindDriveByLetter(drives, 'F')->caption, "[F:] SanDisk Ultra · sda · 31.9 GB ");
  EXPECT_TRUE(FindDriveByLetter(drives, 'F')->wholeDisk);
  // No medium: no size.
  EXPECT_EQ(FindDriveByLetter(drives, 'H')->caption, "[H:] Generic STORAGE DEVICE · sdb ");
  // Images are named by their file; their partitions too.
  EXPECT_EQ(FindDriveByLetter(drives, 'J')->caption, "[J:] card.img · loop0 · 67.1 MB ");
  EXPECT_EQ(FindDriveByLetter(drives, 'J')->backingFile, "/home/user/images/card.img");
  EXPECT_EQ(FindDriveByLetter(drives, 'K')->caption, "[K:] card.img · loop0p1 · 66.1 MB ");
  EXPECT_EQ(FindDriveByLetter(drives, 'K')->parentKernelName, "loop0");
  EXPECT_EQ(FindDriveByLetter(drives, 'L')->caption, "[L:] disk .img · loop10 · 1.0 MB ext4 ");
}

// Letter lookup ignores case; A lies before C, and M lies past the last letter, L. Device lookup
// by major and minor finds nothing for unlisted loop1 or for 8:17.
TEST_F(DriveTableTest, FindsDrivesByLetterAndDevice) {
  const std::vector<TDrive> drives = DiscoverDrives(sys.Paths());
  EXPECT_EQ(FindDriveByLetter(drives, 'A'), nullptr);
  EXPECT_EQ(FindDriveByLetter(drives, 'M'), nullptr);
  ASSERT_NE(FindDriveByLetter(drives, 'd'), nullptr);
  EXPECT_EQ(FindDriveByLetter(drives, 'd')->kernelName, "nvme0n1");
  ASSERT_NE(FindDriveByDevice(drives, sys.Node("loop0p1")), nullptr);
  EXPECT_EQ(FindDriveByDevice(drives, sys.Node("loop0p1"))->letter, 'K');
  EXPECT_EQ(FindDriveByDevice(drives, sys.Node("loop1")), nullptr);
  ASSERT_NE(FindDriveByDevice(drives, makedev(8, 16)), nullptr);
  EXPECT_EQ(FindDriveByDevice(drives, makedev(8, 16))->kernelName, "sdb");
  EXPECT_EQ(FindDriveByDevice(drives, makedev(8, 17)), nullptr);
}

TEST(DriveTable, WithoutARootVolumeCStaysUnused) {
  TFakeSystem sys;
  sys.AddDisk("sdb", 8, 16, 2048, "Kingston", "DataTraveler");
  sys.AddDisk("sda", 8, 0, 2048);
  // Neither 0:31 nor the "overlay" source matches a device, so C stays unused and sda still sorts
  // before sdb.
  sys.AddMount(0, 31, "/", "overlay", "overlay");
  EXPECT_EQ(Letters(DiscoverDrives(sys.Paths())), "D=sda E=sdb ");
}

TEST(DriveTable, RootFoundThroughTheMountSource) {
  // btrfs gives its files a device number of its own.
  TFakeSystem sys;
  sys.AddDisk("sda", 8, 0, 2048);
  sys.AddPartition("sda", "sda1", 1, 8, 1, 1024);
  sys.AddPartition("sda", "sda2", 2, 8, 2, 1024);
  // The 0:35 device number matches nothing, so the source path to sda2's node decides.
  sys.AddMount(0, 35, "/", "btrfs", sys.Node("sda2"));
  EXPECT_EQ(Letters(DiscoverDrives(sys.Paths())), "C=sda2 D=sda E=sda1 ");
}

TEST(DriveTable, RootThroughStackedMappingsTakesTheFirstDevice) {
  // LVM over RAID over two partitions.
  TFakeSystem sys;
  sys.AddDisk("sdb", 8, 16, 2048);
  sys.AddPartition("sdb", "sdb1", 1, 8, 17, 1024);
  sys.AddDisk("sda", 8, 0, 2048);
  sys.AddPartition("sda", "sda1", 1, 8, 1, 1024);
  sys.AddVirtual("md127", 9, 127, 1024);
  sys.AddSlave("md127", "sdb1");
  sys.AddSlave("md127", "sda1");
  sys.AddVirtual("dm-3", 253, 3, 1024);
  sys.AddSlave("dm-3", "md127");
  sys.AddMount(253, 3, "/", "xfs", "/dev/mapper/vg-root");
  // sdb1 was added first as md127's slave, yet sda1 becomes C; md127 and dm-3 get no letter.
  EXPECT_EQ(Letters(DiscoverDrives(sys.Paths())), "C=sda1 D=sda E=sdb F=sdb1 ");
}

// There are 31 volumes for the 24 letters C to Z. sda30 takes C, the rest follow in numeric order
// (sda9 before sda10), and sda23 to sda29 are dropped.
TEST(DriveTable, NamesSortByNumberAndLettersStopAtZ) {
  TFakeSystem sys;
  sys.AddDisk("sda", 8, 0, 2048);
  for (int i = 1; i <= 30; ++i)
    sys.AddPartition("sda", "sda" + std::to_string(i), i, 8, static_cast<unsigned>(i), 64);
  sys.AddMount(8, 30, "/", "ext4", "/dev/sda30");
  const std::vector<TDrive> drives = DiscoverDrives(sys.Paths());
  ASSERT_EQ(drives.size(), 24u);
  EXPECT_EQ(drives[0].kernelName, "sda30");
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[1].kernelName, "sda");
  EXPECT_EQ(drives[2].kernelName, "sda1");
  EXPECT_EQ(drives[10].kernelName, "sda9");
  EXPECT_EQ(drives[11].kernelName, "sda10");
  EXPECT_EQ(drives[23].kernelName, "sda22");
  EXPECT_EQ(drives[23].letter, 'Z');
}

TEST(DriveTable, SquashfsLoopWithoutAnyRecordIsKnownByItsImage) {
  test::TTempFolder files;
  // core.snap starts with the squashfs magic "hsqs", the only difference from the read-only loop1,
  // which gets D.
  test::WriteFile(files / "core.snap", std::string("hsqs") + std::string(60, '\0'));
  test::WriteFile(files / "photos.img", std::string(64, '\0'));
  TFakeSystem sys;
  sys.AddVirtual("loop0", 7, 0, 128);
  sys.SetAttribute("loop0", "loop/backing_file", files / "core.snap");
  sys.SetAttribute("loop0", "ro", "1");
  sys.AddVirtual("loop1", 7, 1, 128);
  sys.SetAttribute("loop1", "loop/backing_file", files / "photos.img");
  sys.SetAttribute("loop1", "ro", "1");
  EXPECT_EQ(Letters(DiscoverDrives(sys.Paths())), "D=loop1 ");
}

TEST(DriveTable, ListsNothingOnAnEmptyMachine) {
  TFakeSystem sys;
  EXPECT_TRUE(DiscoverDrives(sys.Paths()).empty());
  // Paths that lead to nothing also give an empty list.
  TSystemPaths missing;
  missing.sysRoot = "/nonexistent-sysfs";
  missing.mountInfo = "/nonexistent-mountinfo";
  EXPECT_TRUE(DiscoverDrives(missing).empty());
}

#ifdef BRINDLEWICK_HAVE_BLKID
TEST(DriveTable, ReadsTypeAndLabelFromTheVolumeItself) {
  TFakeSystem sys;
  sys.AddDisk("sdc", 8, 32, 4096, "Lexar", "SD Card");
  sys.AddPartition("sdc", "sdc1", 1, 8, 33, 4096);
  // The udev record is stale: what the volume holds wins.
  sys.AddUdevRecord(8, 33, {"E:ID_FS_TYPE=ext4", "E:ID_FS_LABEL=OLD"});
  const std::string node = sys.Node("sdc1");
  // Builds a real FAT volume of 2097152 bytes ("2.1 MB"); its own type and label override the
  // stale udev record.
  const std::string command = "truncate -s 2M '" + node + "' && mkfs.vfat -n PHOTOS '" + node + "' >/dev/null 2>&1";
  // The test is skipped, not failed, where truncate or mkfs.vfat cannot run.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "mkfs.vfat is not available";
  const std::vector<TDrive> drives = DiscoverDrives(sys.Paths());
  ASSERT_NE(FindDriveByLetter(drives, 'E'), nullptr);
  EXPECT_EQ(FindDriveByLetter(drives, 'E')->caption, "[E:] Lexar SD Card · sdc1 · 2.1 MB vfat \"PHOTOS\" ");
}
#endif

}  // namespace
}  // namespace bw
