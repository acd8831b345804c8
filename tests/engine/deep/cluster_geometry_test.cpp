// The cluster grid decides where the continuation of a picture in pieces may
// lie. It must match what mkfs wrote, survive a lost boot sector, and follow
// the pictures when the card was formatted again with another cluster size.

#include "engine/deep/cluster_geometry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "testgen/cluster_card.h"
#include "testgen/file_bytes.h"
#include "testgen/fragmented_card.h"
#include "testgen/run_program.h"

namespace bw {
namespace {

using testgen::TCardFileSystem;
using testgen::TPartitionTable;

// A disk image in the test temp directory, named with the process id so that parallel test
// processes use different files, and removed when the object is destroyed. Reader returns a
// callback that serves bytes from the loaded copy: an offset at or past the end gives an empty
// vector, and a read running past the end is cut short. The callback captures this, so it must not
// outlive the TImage, and it sees whatever bytes holds at call time, including edits made after
// Load.
struct TImage {
  std::string path;
  std::vector<uint8_t> bytes;
  TImage() {
    path = (std::filesystem::path(::testing::TempDir()) /
            ("geometry-" + std::to_string(getpid()) + ".img"))
               .string();
  }
  ~TImage() { std::filesystem::remove(path); }
  void Load() { bytes = testgen::ReadWholeFile(path); }
  TSourceRead Reader() const {
    return [this](uint64_t offset, size_t length) {
      if (offset >= bytes.size()) return std::vector<uint8_t>();
      const size_t n = static_cast<size_t>(std::min<uint64_t>(length, bytes.size() - offset));
      return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
    };
  }
};

// Tests that format cards skip unless both mkfs.fat and mkfs.exfat are found.
bool HaveTools() { return testgen::HaveProgram("mkfs.fat") && testgen::HaveProgram("mkfs.exfat"); }

// backup says whether the file system keeps a second boot sector that FindClusterLayouts reports
// as a layout of its own.
struct TFormatCase {
  const char* name;
  TCardFileSystem fileSystem;
  uint32_t clusterSize;
  uint64_t diskSize;
  TPartitionTable table;
  TFileSystemKind kind;
  bool backup;
};

class BootSectors : public ::testing::TestWithParam<TFormatCase> {};

// The card is built in its own scope, so it is destroyed before Load reads the image file. Its
// Geometry is what the generator made, and every layout found must reproduce it.
TEST_P(BootSectors, GiveTheClustersMkfsMadeAlsoFromTheBackup) {
  if (!HaveTools()) GTEST_SKIP() << "needs dosfstools and exfatprogs";
  const TFormatCase& c = GetParam();
  TImage image;
  testgen::TCardFormat format;
  format.fileSystem = c.fileSystem;
  format.clusterSize = c.clusterSize;
  format.diskSize = c.diskSize;
  format.table = c.table;
  testgen::TClusterGeometry made;
  {
    testgen::TClusterCard card(image.path, format);
    made = card.Geometry();
  }
  image.Load();

  // With no partition table nothing is reported; otherwise the single partition must start where
  // the volume does.
  const std::vector<TPartition> partitions = ReadPartitionTable(image.Reader(), image.bytes.size());
  if (c.table == TPartitionTable::None) {
    EXPECT_TRUE(partitions.empty());
  } else {
    ASSERT_EQ(partitions.size(), 1u);
    EXPECT_EQ(partitions[0].start, made.volumeStart);
  }

  // Picks the first layout whose fromBackup flag matches and checks it against the made geometry.
  // Its data area must also end within the image.
  auto check = [&](const std::vector<TClusterLayout>& layouts, bool fromBackup) {
    const auto found = std::find_if(layouts.begin(), layouts.end(), [&](const TClusterLayout& l) {
      return l.fromBackup == fromBackup;
    });
    ASSERT_NE(found, layouts.end()) << (fromBackup ? "backup" : "main");
    EXPECT_EQ(found->kind, c.kind);
    EXPECT_EQ(found->volumeStart, made.volumeStart);
    EXPECT_EQ(found->dataStart, made.dataStart);
    EXPECT_EQ(found->clusterSize, made.clusterSize);
    EXPECT_EQ(found->clusterCount, made.clusterCount);
    EXPECT_LE(found->DataEnd(), image.bytes.size());
  };
  std::vector<TClusterLayout> layouts = FindClusterLayouts(image.Reader(), image.bytes.size());
  check(layouts, false);
  EXPECT_EQ(layouts.size(), c.backup ? 2u : 1u);
  if (c.backup) {
    check(layouts, true);
    // The main boot sector lost: the backup still gives the clusters.
    std::fill_n(image.bytes.begin() + static_cast<std::ptrdiff_t>(made.volumeStart), 512, 0);
    layouts = FindClusterLayouts(image.Reader(), image.bytes.size());
    ASSERT_EQ(layouts.size(), 1u);
    check(layouts, true);
  }
}

// The last argument names each instance after its name field. The FAT12 and FAT16 cases expect no
// backup boot sector.
INSTANTIATE_TEST_SUITE_P(
    Cards, BootSectors,
    ::testing::Values(TFormatCase{"Fat12", TCardFileSystem::Fat12, 4096, 8ull << 20,
                                  TPartitionTable::None, TFileSystemKind::Fat12, false},
                      TFormatCase{"Fat16Mbr", TCardFileSystem::Fat16, 4096, 64ull << 20,
                                  TPartitionTable::Mbr, TFileSystemKind::Fat16, false},
                      TFormatCase{"Fat32", TCardFileSystem::Fat32, 4096, 48ull << 20,
                                  TPartitionTable::None, TFileSystemKind::Fat32, true},
                      TFormatCase{"Fat32Gpt32K", TCardFileSystem::Fat32, 32768, 64ull << 20,
                                  TPartitionTable::Gpt, TFileSystemKind::Fat32, true},
                      TFormatCase{"ExFat", TCardFileSystem::ExFat, 4096, 32ull << 20,
                                  TPartitionTable::None, TFileSystemKind::ExFat, true},
                      TFormatCase{"ExFatMbr32K", TCardFileSystem::ExFat, 32768, 64ull << 20,
                                  TPartitionTable::Mbr, TFileSystemKind::ExFat, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BootSectors, NumbersThatDoNotHangTogetherAreRefused) {
  if (!HaveTools()) GTEST_SKIP() << "needs dosfstools and exfatprogs";
  // Builds a 48 MiB FAT32 image and a 48 MiB exFAT image without setting a cluster size, and keeps
  // the first 512 bytes of each. The two asserts below show that these bytes parse unchanged.
  std::vector<uint8_t> fat, exfat;
  for (TCardFileSystem fs : {TCardFileSystem::Fat32, TCardFileSystem::ExFat}) {
    TImage image;
    testgen::TCardFormat format;
    format.fileSystem = fs;
    format.diskSize = 48ull << 20;
    { testgen::TClusterCard card(image.path, format); }
    image.Load();
    (fs == TCardFileSystem::Fat32 ? fat : exfat)
        .assign(image.bytes.begin(), image.bytes.begin() + 512);
  }
  ASSERT_TRUE(ParseBootSector(fat, 0));
  ASSERT_TRUE(ParseBootSector(exfat, 0));
  struct TCase {
    const char* name;
    const std::vector<uint8_t>* base;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  // Each case patches one field of an otherwise valid sector, so a refusal can only come from that
  // field.
  const std::vector<TCase> cases{
      {"no signature", &fat, 510, {0x55, 0x55}},
      {"no jump", &fat, 0, {0x00}},
      {"500-byte sectors", &fat, 11, {0xF4, 0x01}},
      {"3 sectors a cluster", &fat, 13, {3}},
      {"no reserved sectors", &fat, 14, {0, 0}},
      {"no FAT", &fat, 16, {0}},
      {"bad media byte", &fat, 21, {0x12}},
      {"FAT larger than the volume", &fat, 36, {0xFF, 0xFF, 0xFF, 0x00}},
      {"exFAT with a BPB", &exfat, 20, {1}},
      {"exFAT 256-byte sectors", &exfat, 108, {8}},
      {"exFAT heap past its end", &exfat, 92, {0xFF, 0xFF, 0xFF, 0x0F}},
      {"exFAT no FAT", &exfat, 110, {0}},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> sector = *c.base;
    std::copy(c.bytes.begin(), c.bytes.end(), sector.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_FALSE(ParseBootSector(sector, 0)) << c.name;
  }
  // A sector one byte short of 512 is refused, even with valid contents.
  EXPECT_FALSE(ParseBootSector(std::span<const uint8_t>(fat.data(), 511), 0));
}

// volumeSize covers the bytes before the data area plus every cluster. For example, Layout(0x8000,
// 32768, 1000) gives 32,768 + 32,768,000 = 32,800,768 bytes.
TClusterLayout Layout(uint64_t dataStart, uint32_t clusterSize, uint64_t clusters,
                      uint64_t volumeStart = 0) {
  TClusterLayout layout;
  layout.volumeStart = volumeStart;
  layout.volumeSize = dataStart - volumeStart + clusters * clusterSize;
  layout.dataStart = dataStart;
  layout.clusterSize = clusterSize;
  layout.clusterCount = clusters;
  return layout;
}

// Offsets of the given cluster numbers on a grid. For example, Starts(0x8000, 32768, {3}) gives
// 32,768 + 98,304 = 131,072.
std::vector<uint64_t> Starts(uint64_t origin, uint64_t step,
                             std::initializer_list<uint64_t> clusters) {
  std::vector<uint64_t> starts;
  for (uint64_t c : clusters) starts.push_back(origin + c * step);
  return starts;
}

TEST(ReconcileGeometry, BootSectorHoldsUnlessThePicturesSayOtherwise) {
  const uint64_t size = 64ull << 20;
  const TClusterLayout fat = Layout(0x8000, 32768, 1000);
  const std::vector<uint64_t> onGrid =
      Starts(0x8000, 32768, {3, 9, 40, 41, 100, 101, 300, 512, 700, 999});
  // The card's old pictures lie on a 4 KiB grid from another data start.
  const std::vector<uint64_t> oldGrid =
      Starts(0x5000, 4096, {3, 8, 41, 100, 299, 514, 701, 996, 1201, 3002, 5003, 7000});

  struct TCase {
    const char* name;
    std::vector<TClusterLayout> layouts;
    std::vector<TPartition> partitions;
    std::vector<uint64_t> starts;
    std::optional<TClusterGrid> grid;
    std::string sourceOrReason;  // a piece of the verdict's text
  };
  // 0x8000 + 5 * 32768 + 1234 is not a multiple of 512, so it must not sway the verdict; the
  // per-start check in the loop also skips it.
  std::vector<uint64_t> withEmbedded = onGrid;
  withEmbedded.push_back(0x8000 + 5 * 32768 + 1234);  // inside another file
  // One start 4096 bytes past a cluster boundary, among ten on the grid, does not overturn the
  // boot sector.
  std::vector<uint64_t> oneOff = onGrid;
  oneOff.push_back(0x8000 + 7 * 32768 + 4096);
  // Ten on a 32 KiB grid, alternating between the two 64 KiB phases.
  const std::vector<uint64_t> alternating = Starts(0, 32768, {1, 2, 5, 8, 9, 12, 17, 20, 33, 40});
  // The expected grids read as origin, cluster size, begin and end. Only the origin's phase modulo
  // the cluster size is compared, so the formatted-again row's origin 0x1000 matches the old
  // grid's 0x5000, both multiples of 4096. Seven old starts give no grid. For alternating, five
  // starts are odd and five are even multiples of 32768, so no 64 KiB phase holds more than half.
  // With only a partition, the grid spans exactly that partition, from 1 MiB to 1 MiB plus 32 MiB.
  const std::vector<TCase> cases{
      {"all on the grid",
       {fat},
       {},
       onGrid,
       TClusterGrid{0x8000, 32768, 0x8000, fat.DataEnd()},
       "FAT32 boot sector"},
      {"no pictures",
       {fat},
       {},
       {},
       TClusterGrid{0x8000, 32768, 0x8000, fat.DataEnd()},
       "boot sector"},
      {"one off in eleven",
       {fat},
       {},
       oneOff,
       TClusterGrid{0x8000, 32768, 0x8000, fat.DataEnd()},
       "boot sector"},
      {"embedded pictures are left out",
       {fat},
       {},
       withEmbedded,
       TClusterGrid{0x8000, 32768, 0x8000, fat.DataEnd()},
       "boot sector"},
      {"formatted again",
       {fat},
       {},
       oldGrid,
       TClusterGrid{0x1000, 4096, 0, fat.volumeSize},
       "formatted again"},
      {"formatted again, few pictures",
       {fat},
       {},
       std::vector<uint64_t>(oldGrid.begin(), oldGrid.begin() + 7),
       std::nullopt,
       "fewer than 8"},
      {"no file system",
       {},
       {},
       alternating,
       TClusterGrid{0, 32768, 0, size},
       "the starts of 10 pictures"},
      {"no file system, few pictures",
       {},
       {},
       Starts(0, 32768, {1, 2, 3}),
       std::nullopt,
       "no FAT or exFAT file system"},
      {"partition without a boot sector",
       {},
       {{1 << 20, 32ull << 20}},
       Starts((1 << 20) + 2048, 16384, {1, 2, 4, 7, 11, 16, 22, 29, 37}),
       TClusterGrid{(1 << 20) + 2048, 16384, 1 << 20, (1 << 20) + (32ull << 20)},
       "the starts of 9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TGeometryVerdict> verdicts =
        ReconcileGeometry(c.layouts, c.partitions, c.starts, size);
    ASSERT_EQ(verdicts.size(), 1u);
    const TGeometryVerdict& v = verdicts[0];
    ASSERT_EQ(v.grid.has_value(), c.grid.has_value()) << v.reason;
    if (c.grid) {
      EXPECT_EQ(v.grid->origin % v.grid->clusterSize, c.grid->origin % c.grid->clusterSize);
      EXPECT_EQ(v.grid->clusterSize, c.grid->clusterSize);
      EXPECT_EQ(v.grid->begin, c.grid->begin);
      EXPECT_EQ(v.grid->end, c.grid->end);
      // Each sector-aligned start inside the grid must fall on or off it exactly as it does on the
      // expected grid.
      for (uint64_t s : c.starts)
        if (s % 512 == 0 && v.grid->Contains(s)) {
          EXPECT_EQ(v.grid->OnGrid(s), c.grid->OnGrid(s)) << s;
        }
      EXPECT_NE(v.source.find(c.sourceOrReason), std::string::npos) << v.source;
      EXPECT_TRUE(v.reason.empty());
    } else {
      EXPECT_NE(v.reason.find(c.sourceOrReason), std::string::npos) << v.reason;
    }
  }
}

// The layouts are passed second volume first, yet verdicts[0] is the volume at 1 MiB, so the
// verdicts here follow volume order, not layout order. All nine starts lie in the second volume on
// a 4 KiB step from its data start. Only cluster numbers 8 and 16 are multiples of 8, so seven
// starts fall off its 32 KiB clusters and overrule its boot sector. The first volume has no starts
// and keeps 4096.
TEST(ReconcileGeometry, EachVolumeIsJudgedOnItsOwn) {
  const uint64_t size = 256ull << 20;
  const TClusterLayout first = Layout((1 << 20) + 0x4000, 4096, 20000, 1 << 20);
  const TClusterLayout second = Layout((128 << 20) + 0x8000, 32768, 2000, 128 << 20);
  const std::vector<uint64_t> starts =
      Starts(second.dataStart, 4096, {1, 2, 5, 8, 9, 12, 15, 16, 19});
  const std::vector<TGeometryVerdict> verdicts = ReconcileGeometry(
      {second, first}, {{1 << 20, 100 << 20}, {128 << 20, 128 << 20}}, starts, size);
  ASSERT_EQ(verdicts.size(), 2u);
  ASSERT_TRUE(verdicts[0].grid);
  EXPECT_EQ(verdicts[0].grid->clusterSize, 4096u);  // nothing against its boot sector
  EXPECT_EQ(verdicts[0].begin, 1u << 20);
  ASSERT_TRUE(verdicts[1].grid);
  EXPECT_EQ(verdicts[1].grid->clusterSize, 4096u);  // the pictures overrule 32 KiB
  EXPECT_EQ(verdicts[1].agreeing, 9u);
}

// Each card's boot sector must report the cluster size of the second format. The grid reconciled
// from the pictures must be no larger than the size the pictures were placed with and must divide
// it, so that every piece still lands on the grid.
TEST(ReconcileGeometry, CardsFormattedAgainKeepTheirPicturesOnTheOldClusters) {
  if (!HaveTools()) GTEST_SKIP() << "needs dosfstools and exfatprogs";
  struct TCase {
    TCardFileSystem fileSystem;
    uint32_t placed, formatted;
    TPartitionTable table;
  };
  for (const TCase& c : {TCase{TCardFileSystem::Fat32, 4096, 32768, TPartitionTable::None},
                         TCase{TCardFileSystem::ExFat, 4096, 32768, TPartitionTable::Mbr},
                         TCase{TCardFileSystem::ExFat, 32768, 4096, TPartitionTable::None}}) {
    SCOPED_TRACE(std::to_string(c.placed) + " -> " + std::to_string(c.formatted));
    TImage image;
    testgen::TFragmentedCardRecipe recipe;
    recipe.format.fileSystem = c.fileSystem;
    recipe.format.clusterSize = c.placed;
    recipe.format.diskSize = 40ull << 20;
    recipe.format.table = c.table;
    recipe.reformatClusterSize = c.formatted;
    recipe.pictures = 24;
    recipe.minMegapixels = 0.1;
    recipe.maxMegapixels = 0.5;
    const testgen::TFragmentedCard card = testgen::MakeFragmentedCard(image.path, recipe);
    image.Load();
    std::vector<uint64_t> starts;
    for (const testgen::TPieceManifestEntry& e : card.pictures)
      if (e.expect == "saved") starts.push_back(e.pieces[0].offset);
    ASSERT_GE(starts.size(), kMinAgreeingStarts);

    const std::vector<TClusterLayout> layouts =
        FindClusterLayouts(image.Reader(), image.bytes.size());
    ASSERT_FALSE(layouts.empty());
    EXPECT_EQ(layouts[0].clusterSize, c.formatted);
    const std::vector<TGeometryVerdict> verdicts =
        ReconcileGeometry(layouts, ReadPartitionTable(image.Reader(), image.bytes.size()), starts,
                          image.bytes.size());
    ASSERT_EQ(verdicts.size(), 1u);
    ASSERT_TRUE(verdicts[0].grid) << verdicts[0].reason;
    const TClusterGrid& grid = *verdicts[0].grid;
    // In the third case, 32 KiB placed and 4 KiB formatted, a 4096 grid already passes both
    // checks.
    EXPECT_LE(grid.clusterSize, c.placed);
    EXPECT_EQ(c.placed % grid.clusterSize, 0u);
    // Every piece of every picture starts on the grid: the rebuild can find them.
    for (const testgen::TPieceManifestEntry& e : card.pictures)
      for (const testgen::TPiece& piece : e.pieces)
        EXPECT_TRUE(grid.OnGrid(piece.offset)) << e.name;
  }
}

}  // namespace
}  // namespace bw
