#pragma once
// The cluster maps of a volume's file systems, built as the first pass reads
// the volume: the boot sectors are read from the first block it hands over
// (the partition table and every boot sector of a card lie in its first
// megabytes), and every block then classifies the clusters it holds. The
// second pass finds the continuations of pictures in pieces on them without
// reading the volume again.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/deep/cluster_geometry.h"
#include "engine/deep/cluster_map.h"

namespace bw {

class TVolumeClusterMaps {
 public:
  explicit TVolumeClusterMaps(uint64_t volumeSize) : volumeSize_(volumeSize) {}

  // Blocks of the volume in order, from offset 0. When the first block handed
  // over does not start at 0, no map is made.
  void Fill(std::span<const uint8_t> bytes, uint64_t offset);

  // The map whose clusters are those of `grid` (same size, same places), if
  // one was made.
  TClusterMap* MapFor(const TClusterGrid& grid);

  size_t MemoryBytes() const;

 private:
  struct TEntry {
    TClusterMap map;
    TClusterMapFiller filler;
    explicit TEntry(TClusterMap m) : map(std::move(m)), filler(map) {}
  };

  uint64_t volumeSize_ = 0;
  bool started_ = false;
  std::vector<std::unique_ptr<TEntry>> entries_;
};

}  // namespace bw
