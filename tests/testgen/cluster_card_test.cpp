// A cluster card must put bytes exactly where the file system keeps the
// clusters it names: what the card reports is checked against what mtools
// and dump.exfat make of the same image.

#include "testgen/cluster_card.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "testgen/file_bytes.h"
#include "testgen/random_filler.h"
#include "testgen/run_program.h"
#include "testgen/temp_folder.h"

namespace bw::testgen {
namespace {

// Stops at the first missing tool, so the card tests are skipped instead of failing on machines
// without the tools.
bool HaveClusterCardTools() {
  for (const char* tool : {"mkfs.fat", "mkfs.exfat", "mcopy", "mshowfat", "dump.exfat", "sfdisk"})
    if (!HaveProgram(tool)) return false;
  return true;
}

// The seeded generator gives the same bytes for the same seed, and the filler never contains a
// picture start.
std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed) {
  std::vector<uint8_t> bytes(size);
  TSeededRandom random(seed);
  FillRandomWithoutPictureStarts(random, bytes.data(), bytes.size());
  return bytes;
}

// Returns the first capture group of the first match as an unsigned number. If nothing matches it
// throws with the pattern and the whole tool output, so a change in that output shows up in the
// failure; std::stoull throws too if the group is not a number.
uint64_t Field(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern)))
    throw std::runtime_error("no \"" + pattern + "\" in:\n" + text);
  return std::stoull(match[1].str());
}

// One parameterised case. The name becomes the test name suffix, and the other fields are copied
// into a TCardFormat.
struct TFormatCase {
  const char* name;
  TCardFileSystem fileSystem;
  uint32_t clusterSize;
  uint64_t diskSize;
  TPartitionTable table;
};

class ClusterCardFormats : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(ClusterCardFormats, GeometryIsWhereTheFileSystemPutsItsClusters) {
  if (!HaveClusterCardTools()) GTEST_SKIP() << "needs dosfstools, mtools, exfatprogs and fdisk";
  const TFormatCase& c = GetParam();
  TTempFolder scratch;
  const std::string image = scratch / "card.img";
  TCardFormat format;
  format.fileSystem = c.fileSystem;
  format.clusterSize = c.clusterSize;
  format.diskSize = c.diskSize;
  format.table = c.table;
  TClusterCard card(image, format);
  const TClusterGeometry& g = card.Geometry();
  EXPECT_EQ(g.clusterSize, c.clusterSize);
  // Without a partition table the volume starts at byte 0; otherwise it starts at the format's
  // partitionStart.
  EXPECT_EQ(g.volumeStart, c.table == TPartitionTable::None ? 0u : format.partitionStart);
  EXPECT_GE(g.dataStart, g.volumeStart);
  // The cluster heap must end inside the volume.
  EXPECT_LE(g.dataStart + g.clusterCount * g.clusterSize, g.volumeStart + g.volumeSize);
  // Before any reformat, the geometry the card was formatted with and the one pieces are placed by
  // share the same data start.
  EXPECT_EQ(card.FormattedGeometry().dataStart, g.dataStart);

  if (c.table != TPartitionTable::None) {
    const std::string table = RunProgram({"sfdisk", "--dump", image});
    // sfdisk reports the start in 512-byte sectors, so the byte start is divided by 512 before
    // comparing.
    EXPECT_EQ(Field(table, "start=\\s*(\\d+)"), format.partitionStart / 512) << table;
    EXPECT_NE(table.find(c.table == TPartitionTable::Gpt ? "label: gpt" : "label: dos"),
              std::string::npos)
        << table;
  }

  if (c.fileSystem == TCardFileSystem::ExFat) {
    // dump.exfat reads whole volumes only: hand it the partition's bytes.
    std::string volume = image;
    if (c.table != TPartitionTable::None) {
      volume = scratch / "volume.img";
      // Copies only the partition's bytes into volume.img so dump.exfat sees the volume at offset
      // 0.
      WriteWholeFile(volume, card.ReadAt(g.volumeStart, static_cast<size_t>(g.volumeSize)));
    }
    const std::string dump = RunProgram({"dump.exfat", volume});
    EXPECT_EQ(Field(dump, "Cluster size:\\s*(\\d+)"), g.clusterSize);
    // dump.exfat gives the heap offset in 512-byte sectors from the volume start, so the card's
    // absolute dataStart has volumeStart taken off.
    EXPECT_EQ(Field(dump, "Cluster Heap Offset \\(sector offset\\):\\s*(\\d+)") * 512,
              g.dataStart - g.volumeStart);
    EXPECT_EQ(Field(dump, "Cluster Count:\\s*(\\d+)"), g.clusterCount);
  } else {
    // mtools places a file itself and says which clusters it took.
    const std::string target =
        image + (c.table != TPartitionTable::None ? "@@" + std::to_string(g.volumeStart) : "");
    // The file is 100 bytes short of three clusters, so it takes three clusters and the last one
    // is partly filled.
    const std::vector<uint8_t> file = RandomBytes(3 * c.clusterSize - 100, 5);
    const std::string source = scratch / "file.bin";
    WriteWholeFile(source, file);
    RunProgram({"mcopy", "-i", target, source, "::/FILE.BIN"});
    // The regex takes the first number after "<" in mshowfat's cluster list, which is the file's
    // first cluster.
    const uint64_t first = Field(RunProgram({"mshowfat", "-i", target, "::/FILE.BIN"}), "<(\\d+)-");
    // The whole file is read from that cluster onward, so the test relies on mcopy giving the file
    // consecutive clusters on the freshly formatted volume.
    EXPECT_EQ(card.ReadAt(g.ClusterOffset(first), file.size()), file);
  }
}

// The FAT32 sizes come out at 260 MiB / 4 KiB = 66,560 clusters and 2100 MiB / 32 KiB = 67,200
// clusters, both above 65,525.
INSTANTIATE_TEST_SUITE_P(
    Cards, ClusterCardFormats,
    ::testing::Values(
        TFormatCase{"Fat12", TCardFileSystem::Fat12, 4096, 8ull << 20, TPartitionTable::None},
        TFormatCase{"Fat16Mbr", TCardFileSystem::Fat16, 4096, 64ull << 20, TPartitionTable::Mbr},
        // FAT32 needs 65,525 clusters or more: sparse images of 260 MiB and 2.1 GiB.
        TFormatCase{"Fat32", TCardFileSystem::Fat32, 4096, 260ull << 20, TPartitionTable::None},
        TFormatCase{"Fat32Gpt32K", TCardFileSystem::Fat32, 32768, 2100ull << 20,
                    TPartitionTable::Gpt},
        TFormatCase{"ExFat", TCardFileSystem::ExFat, 4096, 32ull << 20, TPartitionTable::None},
        TFormatCase{"ExFatMbr32K", TCardFileSystem::ExFat, 32768, 64ull << 20,
                    TPartitionTable::Mbr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClusterCard, PiecesLieAtTheirClustersAndReformatKeepsTheDataArea) {
  if (!HaveClusterCardTools()) GTEST_SKIP() << "needs dosfstools, mtools, exfatprogs and fdisk";
  TTempFolder scratch;
  TCardFormat format;
  format.diskSize = 48ull << 20;
  // Uses the default format fields apart from a 48 MiB disk.
  TClusterCard card(scratch / "card.img", format);
  const TClusterGeometry g = card.Geometry();
  // The file is five full clusters plus 1234 bytes.
  const std::vector<uint8_t> file = RandomBytes(5 * g.clusterSize + 1234, 9);

  // Three start clusters, and cluster counts for every piece but the last, here 2 and 1. The last
  // piece takes the rest: 5 - 3 = 2 clusters plus 1234 bytes.
  const std::vector<TPiece> pieces = card.WriteInPieces(file, {1000, 1010, 1003}, {2, 1});
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], (TPiece{g.ClusterOffset(1000), 2ull * g.clusterSize}));
  EXPECT_EQ(pieces[1], (TPiece{g.ClusterOffset(1010), 1ull * g.clusterSize}));
  EXPECT_EQ(pieces[2], (TPiece{g.ClusterOffset(1003), 2ull * g.clusterSize + 1234}));
  std::vector<uint8_t> joined;
  for (const TPiece& piece : pieces) {
    const std::vector<uint8_t> bytes = card.ReadAt(piece.offset, piece.length);
    joined.insert(joined.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(joined, file);

  // Refused: two starts for three pieces, and a first piece of 6 clusters where the file has only
  // five full clusters plus 1234 bytes.
  EXPECT_THROW(card.WriteInPieces(file, {1000, 1010}, {2, 1}), std::invalid_argument);
  EXPECT_THROW(card.WriteInPieces(file, {1000, 1010}, {6}), std::invalid_argument);
  // Writing the whole file from the last cluster runs past the heap end, and cluster 1 is also
  // refused as out of range.
  EXPECT_THROW(card.WriteClusters(g.EndCluster() - 1, file), std::out_of_range);
  EXPECT_THROW(card.WriteClusters(1, file), std::out_of_range);

  // Reformat changes only FormattedGeometry. Geometry keeps the cluster size and data start the
  // pieces were placed with, and the first piece's bytes stay in place.
  card.Reformat(32768);
  EXPECT_EQ(card.FormattedGeometry().clusterSize, 32768u);
  EXPECT_EQ(card.Geometry().clusterSize, g.clusterSize);
  EXPECT_EQ(card.Geometry().dataStart, g.dataStart);
  EXPECT_EQ(card.ReadAt(pieces[0].offset, pieces[0].length),
            std::vector<uint8_t>(file.begin(), file.begin() + pieces[0].length));
}

TEST(PartitionTable, GptHeadersCarryTheirChecksums) {
  // GPT on a 16 MiB disk with a partition at 1 MiB that is 8 MiB long, of type 0x0C.
  const std::vector<TSectorWrite> writes =
      OnePartitionTable(TPartitionTable::Gpt, 16ull << 20, 1 << 20, 8ull << 20, 0x0C);
  ASSERT_EQ(writes.size(), 5u);
  // Writes 1 and 4 must both be headers that start with the GPT signature.
  for (const size_t header : {size_t{1}, size_t{4}}) {
    std::vector<uint8_t> bytes = writes[header].bytes;
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "EFI PART");
    // The stored CRC sits little-endian in bytes 16 to 19. It is checked against a CRC-32 of the
    // first 92 bytes, with that field zeroed as the GPT rule requires.
    const uint32_t stored =
        bytes[16] | bytes[17] << 8 | bytes[18] << 16 | uint32_t{bytes[19]} << 24;
    std::fill(bytes.begin() + 16, bytes.begin() + 20, 0);
    EXPECT_EQ(Crc32(bytes.data(), 92), stored);
  }
  // The backup header lies in the disk's last 512-byte sector.
  EXPECT_EQ(writes[4].offset, (16ull << 20) - 512);
  // A partition starting at byte 512 is refused for GPT.
  EXPECT_THROW(OnePartitionTable(TPartitionTable::Gpt, 16ull << 20, 512, 8ull << 20, 0x0C),
               std::invalid_argument);
  // An MBR partition at 1 MiB that is 16 MiB long runs past the end of the 16 MiB disk, so it is
  // refused.
  EXPECT_THROW(OnePartitionTable(TPartitionTable::Mbr, 16ull << 20, 1 << 20, 16ull << 20, 0x0C),
               std::invalid_argument);
  // With no table nothing is written, even when the other arguments make no sense.
  EXPECT_TRUE(OnePartitionTable(TPartitionTable::None, 16ull << 20, 0, 1, 0).empty());
}

}  // namespace
}  // namespace bw::testgen
