/*
 * Checks that mountinfo files are parsed into entries with unescaped mount points and a read-write
 * flag, and that device names compare with their digit runs taken by value.
 */
#include <gtest/gtest.h>

#include "platform/mount_table.h"
#include "platform/natural_order.h"
#include "support/temp_folder.h"

namespace bw {
namespace {

TEST(MountTable, ReadsFieldsAfterOptionalOnesAndUnescapesPaths) {
  test::TTempFolder dir;
  // The first line has two optional fields before "-". The second escapes a space as \040 and a
  // backslash as \134. The malformed line is dropped.
  test::WriteFile(dir / "mountinfo",
                  "27 1 254:0 / / rw,relatime shared:1 master:2 - ext4 /dev/vda rw,discard\n"
                  "40 27 8:17 / /media/My\\040Card\\134x rw,nosuid - vfat /dev/sdb1 ro,fmask=0022\n"
                  "garbage line\n"
                  "41 27 0:50 / /mnt ro - tmpfs tmpfs rw\n");
  const std::vector<TMountEntry> mounts = ReadMountTable(dir / "mountinfo");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].major, 254u);
  EXPECT_EQ(mounts[0].minor, 0u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[0].fsType, "ext4");
  EXPECT_EQ(mounts[0].source, "/dev/vda");
  EXPECT_TRUE(IsReadWrite(mounts[0]));
  EXPECT_EQ(mounts[1].mountPoint, "/media/My Card\\x");
  EXPECT_EQ(mounts[1].minor, 17u);
  // The file system's own options decide: it is read-only under this mount.
  EXPECT_FALSE(IsReadWrite(mounts[1]));
  // This mount is ro but the file system's options are rw, and it counts as read-write.
  EXPECT_TRUE(IsReadWrite(mounts[2]));
  // A missing file gives an empty table, not an error.
  EXPECT_TRUE(ReadMountTable(dir / "missing").empty());
}

TEST(NaturalOrder, NumbersCompareByValue) {
  EXPECT_TRUE(NaturalLess("loop2", "loop10"));
  EXPECT_FALSE(NaturalLess("loop10", "loop2"));
  EXPECT_TRUE(NaturalLess("sda", "sda1"));
  EXPECT_TRUE(NaturalLess("sda2", "sdb"));
  EXPECT_TRUE(NaturalLess("nvme0n1p9", "nvme0n1p10"));
  EXPECT_TRUE(NaturalLess("nvme0n1", "nvme1n1"));
  EXPECT_FALSE(NaturalLess("sda", "sda"));
  // Leading zeros do not matter: 01 is 1, which is less than 2.
  EXPECT_TRUE(NaturalLess("loop01", "loop2"));
}

}  // namespace
}  // namespace bw
