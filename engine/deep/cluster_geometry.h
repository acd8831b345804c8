#pragma once
// Where a volume keeps its clusters. On a FAT or exFAT volume every file
// starts on a cluster and grows cluster by cluster, which is what makes a
// picture stored in pieces findable. The boot sector says where the clusters
// are; the pictures found on the volume say whether it is still right (a card
// formatted again with another cluster size keeps its old pictures on the old
// clusters).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bw {

enum class TFileSystemKind { Fat12, Fat16, Fat32, ExFat };

const char* FileSystemKindName(TFileSystemKind kind);

// What one boot sector says, in bytes from the source's start.
struct TClusterLayout {
  TFileSystemKind kind = TFileSystemKind::Fat32;
  uint64_t volumeStart = 0;
  uint64_t volumeSize = 0;
  uint64_t dataStart = 0;  // the first data cluster (number 2)
  uint32_t clusterSize = 0;
  uint64_t clusterCount = 0;
  bool fromBackup = false;  // read from the backup boot sector

  uint64_t DataEnd() const { return dataStart + clusterCount * clusterSize; }
};

// `sector` holds the volume's first bytes (512 at least; a larger sector
// size needs that many). Nothing when they are no FAT12/16/32 or exFAT boot
// sector whose numbers hang together.
std::optional<TClusterLayout> ParseBootSector(std::span<const uint8_t> sector,
                                              uint64_t volumeStart);

struct TPartition {
  uint64_t start = 0;
  uint64_t size = 0;
};

// Reads `length` bytes at `offset` of the source; fewer at its end.
using TSourceRead = std::function<std::vector<uint8_t>(uint64_t offset, size_t length)>;

// The partitions of an MBR or a GPT (512- or 4096-byte sectors) at the
// source's start; none when sector 0 holds a boot sector or no table.
std::vector<TPartition> ReadPartitionTable(const TSourceRead& read, uint64_t sourceSize);

// Every boot sector (and backup) at offset 0 and at each partition start.
std::vector<TClusterLayout> FindClusterLayouts(const TSourceRead& read, uint64_t sourceSize);

// Clusters of `clusterSize` bytes at origin + k × clusterSize, inside
// [begin, end).
struct TClusterGrid {
  uint64_t origin = 0;
  uint32_t clusterSize = 0;
  uint64_t begin = 0, end = 0;

  bool Contains(uint64_t offset) const { return offset >= begin && offset < end; }
  bool OnGrid(uint64_t offset) const {
    return Contains(offset) && offset >= origin && (offset - origin) % clusterSize == 0;
  }
  uint64_t ClusterStart(uint64_t offset) const {  // of the cluster holding offset
    return offset - (offset - origin) % clusterSize;
  }
};

// The grid for one stretch of the source (a volume, or the whole source when
// there is no file system), or why there is none.
struct TGeometryVerdict {
  uint64_t begin = 0, end = 0;  // the stretch
  std::optional<TClusterGrid> grid;
  std::string source;                    // how the grid was found
  size_t agreeing = 0, disagreeing = 0;  // picture starts on and off the grid in the stretch
  std::string reason;                    // why there is no grid
};

inline constexpr size_t kMinAgreeingStarts = 8;

// Checks each layout against the starts of the pictures that decoded whole
// (in any order; starts off the 512-byte sector grid lie inside other files
// and are left out). A layout holds when no start, or at most one in nine,
// disagrees with it; otherwise the largest cluster size on which at least
// kMinAgreeingStarts starts agree, with as few against, is taken from the
// starts; otherwise the stretch gets no grid and a reason. Stretches: each
// volume a layout describes, each partition without one, or else the whole
// source. Verdicts come in the order of the stretches on the source.
std::vector<TGeometryVerdict> ReconcileGeometry(const std::vector<TClusterLayout>& layouts,
                                                const std::vector<TPartition>& partitions,
                                                std::span<const uint64_t> validatedStarts,
                                                uint64_t sourceSize);

}  // namespace bw
