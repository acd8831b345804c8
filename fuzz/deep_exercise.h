#pragma once
// What the deep scan's fuzz targets and their regression test do with one
// input: read it as a picture's header, and as the first bytes of a disk.
// Nothing may read outside the input, whatever numbers it carries.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/deep/cluster_geometry.h"
#include "engine/deep/scan_walker.h"
#include "engine/deep/segment_chain.h"

namespace bw::fuzz {

inline void ExerciseSegmentChain(std::span<const uint8_t> bytes) {
  const TSegmentChain chain = CheckSegmentChain(bytes);
  if (chain.status != TChainStatus::WellFormed) return;
  const TScanSetup setup = MakeScanSetup(bytes.first(chain.imageDataOffset), chain);
  if (!setup.supported || setup.McuCount() > 4096) return;
  const std::span<const uint8_t> data = bytes.subspan(chain.imageDataOffset);
  TScanWalker walker(setup, [data](size_t i) { return i == 0 ? data : std::span<const uint8_t>(); });
  walker.Start(0, 0);
  walker.Run(setup.McuCount());
}

inline void ExerciseVolumeLayout(std::span<const uint8_t> bytes) {
  const TSourceRead read = [bytes](uint64_t offset, size_t length) {
    if (offset >= bytes.size()) return std::vector<uint8_t>();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, bytes.size() - offset));
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
  };
  // A source larger than the input, as a card is larger than its first bytes.
  const uint64_t sourceSize = uint64_t{bytes.size()} << 20;
  (void)ParseBootSector(bytes, 0);
  const std::vector<TPartition> partitions = ReadPartitionTable(read, sourceSize);
  const std::vector<TClusterLayout> layouts = FindClusterLayouts(read, sourceSize);
  std::vector<uint64_t> starts;
  for (const TClusterLayout& layout : layouts)
    for (uint64_t k = 0; k < 16; ++k) starts.push_back(layout.dataStart + k * layout.clusterSize);
  (void)ReconcileGeometry(layouts, partitions, starts, sourceSize);
}

}  // namespace bw::fuzz
