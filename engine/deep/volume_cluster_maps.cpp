/*
 * Builds one cluster map per file-system layout that the boot sectors in the first block describe,
 * then classifies clusters as each later block arrives; MapFor matches a grid to a map. Fill must
 * see offset 0 first, because only the first call looks for layouts.
 */
#include "engine/deep/volume_cluster_maps.h"

#include <algorithm>

namespace bw {

void TVolumeClusterMaps::Fill(std::span<const uint8_t> bytes, uint64_t offset) {
  if (!started_) {
    started_ = true;
    // started_ is set before this test, so a first block not at 0 means no map is ever made.
    if (offset != 0) return;
    // Reads only within the first block: a read running past its end is clipped, and one starting
    // past it yields nothing.
    const TSourceRead read = [bytes](uint64_t at, size_t length) {
      if (at >= bytes.size()) return std::vector<uint8_t>{};
      const size_t n = static_cast<size_t>(std::min<uint64_t>(length, bytes.size() - at));
      return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    };
    for (const TClusterLayout& layout : FindClusterLayouts(read, volumeSize_)) {
      if (layout.clusterSize == 0 || layout.dataStart >= volumeSize_) continue;
      const bool known = std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) {
        return e->map.ClusterSize() == layout.clusterSize &&
               e->map.OffsetOf(0) == layout.dataStart;
      });
      if (known) continue;  // a backup boot sector says the same
      entries_.push_back(std::make_unique<TEntry>(
          TClusterMap(layout.dataStart, layout.clusterSize, layout.dataStart,
                      std::min(layout.DataEnd(), volumeSize_), kContinuationClasses)));
    }
  }
  // The first block is classified too, not only used for boot sectors.
  for (const auto& e : entries_) e->filler.Fill(bytes, offset);
}

TClusterMap* TVolumeClusterMaps::MapFor(const TClusterGrid& grid) {
  for (const auto& e : entries_) {
    const TClusterMap& map = e->map;
    if (map.Count() == 0 || map.ClusterSize() != grid.clusterSize) continue;
    const uint64_t first = map.OffsetOf(0);
    // Alignment test, e.g. first 12288, origin 4096, size 4096: apart 8192, whole clusters, so the
    // places match.
    const uint64_t apart = first > grid.origin ? first - grid.origin : grid.origin - first;
    if (apart % grid.clusterSize == 0 && first < grid.end && map.OffsetOf(map.Count() - 1) >= grid.begin)
      return &e->map;
  }
  return nullptr;
}

size_t TVolumeClusterMaps::MemoryBytes() const {
  size_t bytes = 0;
  for (const auto& e : entries_) bytes += e->map.MemoryBytes();
  return bytes;
}

}  // namespace bw
