#pragma once
// A memory-card image with a real FAT or exFAT file system on which tests
// put bytes at chosen clusters themselves: a file in pieces is written piece
// by piece at the offsets of the clusters a file system would have given it.
// (mtools decides cluster placement itself, so it cannot lay out pieces.)

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "testgen/partition_table.h"

namespace bw::testgen {

enum class TCardFileSystem { Fat12, Fat16, Fat32, ExFat };

struct TCardFormat {
  TCardFileSystem fileSystem = TCardFileSystem::Fat32;
  uint32_t clusterSize = 4096;  // a power of two from 512 to 32 MiB, as the file system allows
  uint64_t diskSize = 64ull << 20;
  TPartitionTable table = TPartitionTable::None;
  uint64_t partitionStart = 1ull << 20;  // used with a table; the partition runs to the disk's end
                                         // (less the backup GPT)
};

// Where the clusters of a formatted volume lie, in bytes from the disk's start.
struct TClusterGeometry {
  uint64_t volumeStart = 0;  // 0 without a partition table
  uint64_t volumeSize = 0;
  uint64_t dataStart = 0;  // the first data cluster, number 2
  uint32_t clusterSize = 0;
  uint64_t clusterCount = 0;

  uint64_t ClusterOffset(uint64_t cluster) const { return dataStart + (cluster - 2) * clusterSize; }
  uint64_t EndCluster() const { return 2 + clusterCount; }  // one past the last
};

struct TPiece {
  uint64_t offset = 0;
  uint64_t length = 0;
  bool operator==(const TPiece&) const = default;
};

class TClusterCard {
 public:
  // Creates the image (an existing regular file is replaced, anything else is
  // refused), writes the partition table and formats the volume with
  // mkfs.fat or mkfs.exfat. Throws std::runtime_error when a tool fails or
  // the format cannot be made (the tools' message is quoted).
  TClusterCard(const std::string& imagePath, const TCardFormat& format);
  ~TClusterCard();
  TClusterCard(const TClusterCard&) = delete;
  TClusterCard& operator=(const TClusterCard&) = delete;

  const TCardFormat& Format() const { return format_; }
  // The geometry of the first format: the one files were placed with.
  const TClusterGeometry& Geometry() const { return placed_; }
  // The geometry the boot sector describes now (differs after Reformat).
  const TClusterGeometry& FormattedGeometry() const { return formatted_; }

  // Writes bytes at a disk offset. Throws std::runtime_error on failure.
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
  std::vector<uint8_t> ReadAt(uint64_t offset, size_t length) const;

  // Writes `bytes` from the start of `cluster` on, over as many clusters as
  // they need; returns the piece. Throws std::out_of_range when they do not
  // fit in the data area.
  TPiece WriteClusters(uint64_t cluster, std::span<const uint8_t> bytes);

  // Writes a file in pieces: piece i starts at the start of firstClusters[i];
  // every piece but the last holds clusterCounts[i] whole clusters, the last
  // one the rest of the file. clusterCounts has one entry less than
  // firstClusters. Returns the pieces in file order.
  std::vector<TPiece> WriteInPieces(std::span<const uint8_t> bytes,
                                    const std::vector<uint64_t>& firstClusters,
                                    const std::vector<uint64_t>& clusterCounts);

  // Quick-formats the volume again with another cluster size, as a camera's
  // "format" does: boot sector, FATs and root directory are new, the rest of
  // the data area keeps its bytes. Geometry() stays the first format's.
  void Reformat(uint32_t clusterSize);

 private:
  void MakeFileSystem(uint32_t clusterSize, bool fresh);
  TClusterGeometry ReadGeometry() const;

  std::string path_;
  TCardFormat format_;
  int fd_ = -1;
  TClusterGeometry placed_, formatted_;
};

// The name used in messages and manifests: fat12, fat16, fat32, exfat.
const char* FileSystemName(TCardFileSystem fileSystem);

}  // namespace bw::testgen
