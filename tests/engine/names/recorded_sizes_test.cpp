// Which file sizes of the directory residue the deep scan may rely on.
#include "engine/names/recorded_sizes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace bw {
namespace {

// Fills only the fields the size rule reads: name, start cluster, size and flags.
TDirEntry SizedEntry(std::string name, uint32_t cluster, uint64_t size, uint8_t flags = 0) {
  TDirEntry e;
  e.name = std::move(name);
  e.startCluster = cluster;
  e.size = size;
  e.flags = flags;
  return e;
}

TEST(RecordedSizes, OnlyPictureFilesWhoseSizeAtAStartIsBeyondDoubt) {
  TNameGrid grid;
  grid.dataStart = 1 << 20;
  grid.clusterSize = 4096;
  // Turns a cluster number into the byte offset that byStart is keyed by.
  auto at = [&](uint32_t cluster) { return grid.ClusterOffset(cluster); };
  struct TCase {
    const char* name;
    std::vector<TDirEntry> entries;
    // The volume's cluster count; numbers start at 2, so with 1000 clusters 1001 is the last valid
    // start and 1002 is dropped.
    uint64_t clusterCount;
    std::map<uint64_t, uint64_t> expected;  // cluster -> size
  };
  // Kept are files, not folders, whose name ends in a dot and a picture extension in any case
  // (JPG, jpeg, JFIF, jpe), live or deleted, with a nonzero size and a start of at least 2; a
  // start given two sizes is dropped whole, even where two of its entries agree; a deleted FAT
  // entry below 0x10000 is dropped only on a volume whose cluster numbers reach past 0xFFFF, since
  // its start may have lost its high half, while live and exFAT entries stay.
  const std::vector<TCase> cases{
      {"a picture, live and deleted, long and short names",
       {SizedEntry("IMG_0001.JPG", 10, 5000), SizedEntry("Holiday.jpeg", 12, 6000, kEntryDeleted),
        SizedEntry("?MG_0003.JPG", 14, 7000, kEntryDeleted | kEntryFirstLost),
        SizedEntry("scan.JFIF", 16, 100), SizedEntry("x.jpe", 18, 200)},
       1000,
       {{10, 5000}, {12, 6000}, {14, 7000}, {16, 100}, {18, 200}}},
      {"other kinds of files, folders, empty files, no cluster",
       {SizedEntry("MVI_0001.MOV", 10, 5000), SizedEntry("IMG_0001.CR2", 11, 5000),
        SizedEntry("DCIM", 12, 0, kEntryDirectory), SizedEntry("ODD.JPG", 13, 4096, kEntryDirectory),
        SizedEntry("EMPTY.JPG", 14, 0), SizedEntry("ROOT.JPG", 0, 10), SizedEntry("ONE.JPG", 1, 10),
        SizedEntry("JPG", 15, 10)},
       1000,
       {}},
      {"one start, one size twice: kept; two sizes: neither",
       {SizedEntry("A.JPG", 20, 5000), SizedEntry("A copy.jpg", 20, 5000, kEntryDeleted),
        SizedEntry("B.JPG", 30, 5000), SizedEntry("C.JPG", 30, 6000, kEntryDeleted),
        SizedEntry("D.JPG", 30, 5000)},
       1000,
       {{20, 5000}}},
      {"a start beyond the volume's clusters",
       {SizedEntry("IN.JPG", 1001, 10), SizedEntry("OUT.JPG", 1002, 10)},
       1000,
       {{1001, 10}}},
      {"deleted FAT entries below 65536 on a volume with more clusters: the high half may be gone",
       {SizedEntry("LOW.JPG", 0xFFFF, 10, kEntryDeleted), SizedEntry("HIGH.JPG", 0x10000, 20, kEntryDeleted),
        SizedEntry("LIVE.JPG", 0x100, 30), SizedEntry("EXFAT.JPG", 0x200, 40, kEntryDeleted | kEntryExFat)},
       200000,
       {{0x10000, 20}, {0x100, 30}, {0x200, 40}}},
      {"the same on a volume of fewer clusters: all kept",
       {SizedEntry("LOW.JPG", 0xFFF0, 10, kEntryDeleted), SizedEntry("LIVE.JPG", 0x100, 30)},
       0xFFF0,
       {{0xFFF0, 10}, {0x100, 30}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDirResidue residue;
    residue.entries = c.entries;
    const TRecordedSizes sizes = RecordedSizesByStart(residue, grid, c.clusterCount);
    EXPECT_EQ(sizes.clusterSize, grid.clusterSize);
    std::map<uint64_t, uint64_t> expected;
    for (const auto& [cluster, size] : c.expected) expected[at(static_cast<uint32_t>(cluster))] = size;
    // Copied into an ordered map so the comparison ignores byStart's order.
    const std::map<uint64_t, uint64_t> got(sizes.byStart.begin(), sizes.byStart.end());
    EXPECT_EQ(got, expected);
    for (const auto& [offset, size] : expected) EXPECT_EQ(sizes.At(offset), size);
    // No case puts a picture at cluster 999, so At answers 0 for an offset without a recorded
    // size.
    EXPECT_EQ(sizes.At(at(999)), 0u);
  }
}

}  // namespace
}  // namespace bw
