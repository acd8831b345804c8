// Directory entries read from raw bytes, their folders, and the naming rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/names/dir_residue.h"
#include "engine/names/name_index.h"
#include "testgen/dir_entry_writer.h"

namespace bw {
namespace {

using testgen::AppendDotEntries;
using testgen::AppendExFatEntrySet;
using testgen::AppendFatEntry;
using testgen::FatDate;
using testgen::FatTime;
using testgen::TExFatEntryFields;
using testgen::TFatEntryFields;

constexpr uint32_t kCluster = 4096;
constexpr uint64_t kDataStart = 64 * 1024;
constexpr uint64_t kRootStart = kDataStart - 16 * 1024;  // a FAT16 root folder region

uint64_t ClusterAt(uint32_t cluster) { return kDataStart + uint64_t{cluster - 2} * kCluster; }

// A scratch volume: folders are written at their clusters, then scanned
// block by block as the first pass does.
struct TNamesVolume {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kDataStart + 64 * kCluster, 0x5A);

  void Put(uint64_t offset, std::vector<uint8_t> entries, size_t room = kCluster) {
    entries.resize(room, 0);
    std::copy(entries.begin(), entries.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
  }
  TDirResidue Scan(size_t block = 32 * 1024) const {
    TDirResidueScanner scanner;
    for (size_t at = 0; at < bytes.size(); at += block)
      scanner.Scan(std::span<const uint8_t>(bytes).subspan(at, std::min(block, bytes.size() - at)),
                   at);
    return scanner.TakeResidue();
  }
};

TNameGrid Fat16Grid() {
  TNameGrid grid;
  grid.dataStart = kDataStart;
  grid.clusterSize = kCluster;
  grid.rootRegionStart = kRootStart;
  return grid;
}

TFatEntryFields File(std::string shortName, uint32_t cluster, uint32_t size, int minute = 20,
                   std::u16string longName = {}, bool deleted = false) {
  TFatEntryFields fields;
  fields.shortName = std::move(shortName);
  fields.longName = std::move(longName);
  fields.cluster = cluster;
  fields.size = size;
  fields.date = FatDate(2024, 5, 1);
  fields.time = FatTime(10, minute, 30);
  fields.deleted = deleted;
  return fields;
}

TFatEntryFields Folder(std::string shortName, uint32_t cluster, bool deleted = false) {
  TFatEntryFields fields = File(std::move(shortName), cluster, 0);
  fields.attributes = 0x10;
  fields.deleted = deleted;
  return fields;
}

// The camera's layout: DCIM/100CANON with pictures in use and deleted ones,
// long names in another folder, and a sub-folder whose parent is gone.
TNamesVolume CameraVolume() {
  TNamesVolume v;
  std::vector<uint8_t> root;
  AppendFatEntry(root, Folder("DCIM       ", 3));
  v.Put(kRootStart, root, 16 * 1024);

  std::vector<uint8_t> dcim;
  AppendDotEntries(dcim, 3, 0);
  AppendFatEntry(dcim, Folder("100CANON   ", 4));
  AppendFatEntry(dcim, Folder("ALBUM      ", 5, /*deleted=*/true));
  v.Put(ClusterAt(3), dcim);

  std::vector<uint8_t> canon;
  AppendDotEntries(canon, 4, 3);
  AppendFatEntry(canon, File("IMG_4711JPG", 10, 5000, 21));
  AppendFatEntry(canon, File("IMG_4712JPG", 12, 6000, 22, {}, /*deleted=*/true));
  AppendFatEntry(canon, File("DSC_0001JPG", 14, 7000, 23, {}, /*deleted=*/true));
  v.Put(ClusterAt(4), canon);

  std::vector<uint8_t> album;
  AppendDotEntries(album, 5, 3);
  AppendFatEntry(album, File("ETZRIC~1JPG", 20, 8000, 24, u"Été à Zürich.jpg"));
  AppendFatEntry(album, File("SMILE~1 JPG", 22, 9000, 25, u"sm\u00efle \U0001F600 long name here.jpg",
                             /*deleted=*/true));
  v.Put(ClusterAt(5), album);

  // Its parent (cluster 40) was overwritten: the folder hangs under Found folders.
  std::vector<uint8_t> orphan;
  AppendDotEntries(orphan, 30, 40);
  AppendFatEntry(orphan, File("P1000001JPG", 31, 4000, 26, {}, /*deleted=*/true));
  v.Put(ClusterAt(30), orphan);
  return v;
}

struct TExpectedName {
  uint32_t cluster;
  std::string folder, name;
  int minute;  // of 2024-05-01 10:mm:30, local time
  bool deleted;
};

TEST(NameIndexFat, FoldersNamesAndTimesComeFromTheResidue) {
  const TNameIndex index(CameraVolume().Scan(), Fat16Grid());
  const std::vector<TExpectedName> cases = {
      {10, "DCIM/100CANON", "IMG_4711.JPG", 21, false},
      // Its first character comes back from the sibling sharing "MG_".
      {12, "DCIM/100CANON", "IMG_4712.JPG", 22, true},
      {14, "DCIM/100CANON", "_SC_0001.JPG", 23, true},
      // The folder was deleted whole: its 8.3 name lost its first character.
      {20, "DCIM/_LBUM", "Été à Zürich.jpg", 24, false},
      {22, "DCIM/_LBUM", "sm\u00efle \U0001F600 long name here.jpg", 25, true},
      {31, "Found folders/30", "_1000001.JPG", 26, true},
  };
  for (const TExpectedName& c : cases) {
    const std::span<const TFileCandidate> found = index.At(c.cluster);
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].folder, c.folder) << c.name;
    EXPECT_EQ(found[0].name, c.name);
    EXPECT_EQ(found[0].entry->modified, FatTimeToSeconds(FatDate(2024, 5, 1), FatTime(10, c.minute, 30)))
        << c.name;
    EXPECT_EQ(found[0].entry->Has(kEntryDeleted), c.deleted) << c.name;
  }
}

// Scanned in blocks that cut a long name between its parts and its 8.3 entry,
// the entries are the same as scanned whole (the cut falls on a sector end).
TEST(NameIndexFat, LongNamesSurviveASectorBoundary) {
  TNamesVolume v;
  std::vector<uint8_t> folder;
  AppendDotEntries(folder, 3, 0);
  for (int i = 0; i < 12; ++i) AppendFatEntry(folder, File("FILLER" + std::to_string(10 + i) + "JPG", 50 + i, 100));
  // 14 entries so far; a 40-character name takes four parts, across 512.
  AppendFatEntry(folder, File("LONGNA~1JPG", 20, 8000, 20, u"a name long enough for four parts.jpg"));
  v.Put(ClusterAt(3), folder);
  for (const size_t block : {size_t{512}, size_t{32 * 1024}}) {
    const TNameIndex index(v.Scan(block), Fat16Grid());
    ASSERT_EQ(index.At(20).size(), 1u) << block;
    EXPECT_EQ(index.At(20)[0].name, "a name long enough for four parts.jpg") << block;
  }
}

// A folder's first cluster ends with the first two entries of a deleted long
// name; its last part and 8.3 entry open a later cluster that no table links.
// The part read there is not the name, nor is the alias; the cluster joins
// the folder because its next entry continues the folder's last one.
TEST(NameIndexFat, ALongNameCutBetweenClustersNamesNothing) {
  TNamesVolume v;
  std::vector<uint8_t> first;
  AppendDotEntries(first, 3, 0);
  for (int i = 0; i < 124; ++i)
    AppendFatEntry(first, File("IMG_" + std::to_string(1000 + i) + "JPG", 20 + i, 100));
  // 38 characters: three parts, the end mark in the one left behind.
  std::vector<uint8_t> split;
  AppendFatEntry(split, File("SUMMER~1JPG", 200, 5000, 20, u"Summer holiday at the lake, day 01.jpg", true));
  ASSERT_EQ(split.size(), 4 * 32u);
  first.insert(first.end(), split.begin(), split.begin() + 64);
  ASSERT_EQ(first.size(), kCluster);
  v.Put(ClusterAt(3), first);
  std::vector<uint8_t> later(split.begin() + 64, split.end());
  AppendFatEntry(later, File("IMG_1124JPG", 201, 6000, 20, {}, true));
  v.Put(ClusterAt(9), later);

  const TNameIndex index(v.Scan(), Fat16Grid());
  EXPECT_TRUE(index.At(200).empty());
  ASSERT_EQ(index.At(201).size(), 1u);
  EXPECT_EQ(index.At(201)[0].name, "IMG_1124.JPG");  // its first letter from the folder's others
  EXPECT_EQ(index.At(201)[0].folder, "Found folders/3");
}

TEST(NameIndexFat, HostileEntriesStayInsideTheirFolder) {
  TNamesVolume v;
  std::vector<uint8_t> root;
  AppendFatEntry(root, Folder("LOOPA      ", 6));
  AppendFatEntry(root, File("SLASH~1 JPG", 10, 1000, 20, u"../../etc/passwd"));
  AppendFatEntry(root, File("DOTDOT~1JPG", 11, 1000, 20, u".."));
  AppendFatEntry(root, File("CTRL~1  JPG", 12, 1000, 20, u"a\x01\x1F\x7F" u"b.jpg"));
  AppendFatEntry(root, File("FAR     JPG", 0x0FFFFFF0, 1000));
  v.Put(kRootStart, root, 16 * 1024);
  // Two folders whose ".." point at each other, each named in the other.
  std::vector<uint8_t> a, b;
  AppendDotEntries(a, 7, 8);
  AppendFatEntry(a, Folder("LOOPB      ", 8));
  AppendFatEntry(a, File("INLOOP  JPG", 13, 1000));
  AppendDotEntries(b, 8, 7);
  AppendFatEntry(b, Folder("LOOPC      ", 7));
  v.Put(ClusterAt(7), a);
  v.Put(ClusterAt(8), b);
  // A name with a slash is no valid 8.3 name: its sector is not taken at all.
  std::vector<uint8_t> bad;
  AppendDotEntries(bad, 9, 0);
  AppendFatEntry(bad, File("EVIL/NAMJPG", 14, 1000));
  v.Put(ClusterAt(9), bad);

  const TNameIndex index(v.Scan(), Fat16Grid());
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {10, ".._.._etc_passwd"}, {11, "_"}, {12, "a___b.jpg"}, {0x0FFFFFF0, "FAR.JPG"}};
  for (const auto& [cluster, name] : cases) {
    ASSERT_EQ(index.At(cluster).size(), 1u) << name;
    EXPECT_EQ(index.At(cluster)[0].name, name);
    EXPECT_EQ(index.At(cluster)[0].folder, "");
  }
  ASSERT_EQ(index.At(13).size(), 1u);
  EXPECT_EQ(index.At(13)[0].folder, "Found folders/7");
  EXPECT_TRUE(index.At(14).empty());
  // A cluster past the volume names no picture: none starts there.
  EXPECT_EQ(index.Decide(TPictureSpan{ClusterAt(10) + 512, 1000, true}).outcome,
            TNameOutcome::NotClusterStart);
}

TEST(NameIndexExFat, EntrySetsInUseAndDeletedWithTheirFolders) {
  TNamesVolume v;
  const uint32_t stamp = uint32_t{FatDate(2024, 1, 15)} << 16 | FatTime(12, 0, 0);
  std::vector<uint8_t> root;
  // A folder of two clusters that exFAT says is contiguous.
  AppendExFatEntrySet(root, {u"DCIM", 3, 2 * kCluster, true, true, false, stamp, 0});
  v.Put(ClusterAt(2), root);
  std::vector<uint8_t> dcim;
  AppendExFatEntrySet(dcim, {u"Ferienfoto Ü.jpg", 10, 5000, false, true, true, stamp, 0x80 | 8});
  v.Put(ClusterAt(3), dcim);
  std::vector<uint8_t> second;
  AppendExFatEntrySet(second, {u"IMG_0002.JPG", 12, 6000, false, false, false, stamp, 0});
  v.Put(ClusterAt(4), second);
  // A broken checksum: nothing.
  std::vector<uint8_t> broken;
  AppendExFatEntrySet(broken, {u"BROKEN.JPG", 14, 6000, false, false, false, stamp, 0});
  broken[40] ^= 1;
  v.Put(ClusterAt(6), broken);

  TNameGrid grid = Fat16Grid();
  grid.rootRegionStart = kDataStart;
  grid.rootCluster = 2;
  const TNameIndex index(v.Scan(), grid);
  ASSERT_EQ(index.At(10).size(), 1u);
  const TFileCandidate& holiday = index.At(10)[0];
  EXPECT_EQ(holiday.folder, "DCIM");
  EXPECT_EQ(holiday.name, "Ferienfoto Ü.jpg");
  EXPECT_TRUE(holiday.entry->Has(kEntryDeleted));
  EXPECT_TRUE(holiday.entry->Has(kEntryContiguous));
  // 12:00 at UTC+2 is 10:00 UTC.
  EXPECT_EQ(holiday.entry->modified, 1705320000 - 7200);
  ASSERT_EQ(index.At(12).size(), 1u);
  EXPECT_EQ(index.At(12)[0].folder, "DCIM");  // the folder's second cluster
  EXPECT_TRUE(index.At(14).empty());

  // The contiguous entry says 5000 bytes; a carve of 4000 disagrees.
  const TNameDecision cut = index.Decide(TPictureSpan{ClusterAt(10), 4000, false});
  EXPECT_EQ(cut.outcome, TNameOutcome::SizeDiffers);
  EXPECT_TRUE(cut.contiguousDisagrees);
}

// An entry set cut by the end of a block is read whole once the next block
// comes, as it is when scanned in one go; a set is never taken twice.
TEST(NameIndexExFat, SetsAcrossABlockEdgeAreKept) {
  TNamesVolume v;
  const uint32_t stamp = uint32_t{FatDate(2024, 1, 15)} << 16 | FatTime(12, 0, 0);
  // Two folders whose last set starts 64 and 32 bytes before a cluster's end
  // (the File entry alone in the last slot), which is a block edge when
  // scanning by 32 KiB; their fillers cross every 1 KiB edge on the way.
  const std::vector<std::pair<uint32_t, size_t>> folders = {{9, 64}, {25, 32}};
  for (const auto& [cluster, before] : folders) {
    const uint64_t end = ClusterAt(cluster) + kCluster;
    ASSERT_EQ(end % (32 * 1024), 0u);
    std::vector<uint8_t> dir;
    for (uint32_t i = 0; dir.size() + before < kCluster - 96; ++i)
      AppendExFatEntrySet(dir, {u"FILL" + std::u16string(1, static_cast<char16_t>(u'A' + i)),
                                cluster * 10 + i, 1000, false, false, true, stamp, 0});
    const size_t fillers = dir.size() / 96;
    AppendExFatEntrySet(dir, {u"A name of two name entries.jpg", cluster, 5000, false, true, true, stamp, 0});
    v.Put(end - before - 96 * fillers, dir, dir.size());
  }
  TNameGrid grid = Fat16Grid();
  grid.rootCluster = 2;
  size_t expected = 0;
  for (const size_t block : {v.bytes.size(), size_t{32 * 1024}, size_t{1024}}) {
    const TDirResidue residue = v.Scan(block);
    if (expected == 0) expected = residue.entries.size();
    EXPECT_EQ(residue.entries.size(), expected) << block;
    const TNameIndex index(residue, grid);
    for (const auto& [cluster, before] : folders) {
      ASSERT_EQ(index.At(cluster).size(), 1u) << block << " " << before;
      EXPECT_EQ(index.At(cluster)[0].name, "A name of two name entries.jpg");
      EXPECT_EQ(index.At(cluster)[0].entry->size, 5000u);
    }
  }
}

// FAT keeps local time: the recovering machine's zone decides.
TEST(NameIndexTimes, FatIsLocalTimeAndExFatUsesItsOffset) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  const uint16_t date = FatDate(2024, 1, 15), time = FatTime(12, 0, 0);
  const uint32_t stamp = uint32_t{date} << 16 | time;
  struct TCase {
    const char* zone;
    int64_t fat, exfatNoOffset, exfatMinus5;
  };
  const std::vector<TCase> cases = {
      {"UTC0", 1705320000, 1705320000, 1705320000 + 5 * 3600},
      {"CET-1", 1705316400, 1705316400, 1705320000 + 5 * 3600},
  };
  for (const TCase& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(FatTimeToSeconds(date, time), c.fat) << c.zone;
    EXPECT_EQ(ExFatTimeToSeconds(stamp, 0, 0), c.exfatNoOffset) << c.zone;
    // -5 h: -20 quarters, seven bits.
    EXPECT_EQ(ExFatTimeToSeconds(stamp, 0, 0x80 | (128 - 20)), c.exfatMinus5) << c.zone;
  }
  EXPECT_EQ(FatTimeToSeconds(FatDate(2024, 13, 1), time), kUnknownTime);
  EXPECT_EQ(FatTimeToSeconds(date, FatTime(24, 0, 0)), kUnknownTime);
  if (saved)
    ::setenv("TZ", before.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(NameDecision, SizesAndTimesDecideOrKeepTheNumber) {
  TDirEntry a, b, c;
  a.size = 5000;
  a.modified = 100;
  b.size = 5000;
  b.modified = 200;
  c.size = 5300;
  c.modified = 300;
  const TFileCandidate ca{&a, "", "A.JPG"}, cb{&b, "", "B.JPG"}, cc{&c, "", "C.JPG"};
  struct TCase {
    std::vector<TFileCandidate> candidates;
    uint64_t saved;
    bool cut;
    TNameOutcome outcome;
    std::string name;
  };
  const std::vector<TCase> cases = {
      {{}, 5000, true, TNameOutcome::NoEntry, ""},
      {{ca}, 5000, true, TNameOutcome::Named, "A.JPG"},
      {{ca}, 4999, false, TNameOutcome::SizeDiffers, ""},
      {{ca}, 5001, true, TNameOutcome::SizeDiffers, ""},  // the entry is smaller
      {{cc}, 5000, true, TNameOutcome::Named, "C.JPG"},   // padding after the end marker
      {{cc}, 5000, false, TNameOutcome::SizeDiffers, ""},
      {{cc}, 5300 - 4096, true, TNameOutcome::SizeDiffers, ""},  // a whole cluster more
      {{ca, cc}, 5000, true, TNameOutcome::Named, "A.JPG"},     // exact beats near
      {{ca, cb}, 5000, true, TNameOutcome::Named, "B.JPG"},     // the most recent
      {{ca, ca}, 5000, true, TNameOutcome::Ambiguous, ""},      // never between equals
  };
  for (const TCase& t : cases) {
    const TNameDecision d = DecideName(t.candidates, t.saved, t.cut, kCluster);
    EXPECT_EQ(d.outcome, t.outcome) << t.saved << " " << t.candidates.size();
    EXPECT_EQ(d.chosen ? d.chosen->name : "", t.name) << t.saved;
  }
}

// After a reformat with another cluster size the boot sector's grid names
// nothing; the grid the entries and the pictures agree on is taken.
TEST(NameGrid, PicturesAndEntriesOutvoteAStaleBootSector) {
  const TNamesVolume v = CameraVolume();
  const TDirResidue residue = v.Scan();
  const std::vector<TPictureSpan> pictures = {
      {ClusterAt(10), 5000, true}, {ClusterAt(12), 6000, true}, {ClusterAt(20), 8000, true}};
  TClusterLayout stale;
  stale.kind = TFileSystemKind::Fat32;
  stale.dataStart = kDataStart + 8192;
  stale.clusterSize = 16384;
  stale.clusterCount = 10;
  const std::optional<TNameGrid> grid =
      ChooseNameGrid(residue, {{stale, std::vector<uint8_t>(512, 0)}}, pictures, v.bytes.size());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->dataStart, kDataStart);
  EXPECT_EQ(grid->clusterSize, kCluster);
  EXPECT_EQ(grid->source, "picture starts");

  // Nothing to go by: no grid.
  EXPECT_FALSE(ChooseNameGrid(TDirResidue{}, {}, pictures, v.bytes.size()));
}

TEST(NameSanitizing, ComponentsCannotLeaveTheirFolder) {
  const std::string longest(255, 'e');
  std::string tooLong = longest;
  tooLong.push_back('e');
  std::string accentAtTheEnd(254, 'e');
  accentAtTheEnd.push_back('\xC3');  // é across the limit
  accentAtTheEnd.push_back('\xA9');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"IMG_4711.JPG", "IMG_4711.JPG"}, {"a/b", "a_b"},  {"..", "_"}, {".", "_"},
      {"x\\y", "x_y"},                  {"\t\n", "__"}, {"", ""},   {"...", "..."},
      {tooLong, longest},
      {accentAtTheEnd, longest.substr(1)},  // no half character
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SanitizeComponent(in), out) << in;
}

// Bytes that only look like entries at a glance are turned away whole.
TEST(DirResidueScanner, RandomAndPictureBytesGiveNothing) {
  std::vector<uint8_t> bytes(4 << 20);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>(x >> 16);
  }
  TDirResidueScanner scanner;
  scanner.Scan(bytes, 0);
  EXPECT_TRUE(scanner.Residue().entries.empty());
  EXPECT_TRUE(scanner.Residue().heads.empty());
}

}  // namespace
}  // namespace bw
