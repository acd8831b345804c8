#pragma once
// The pieces on the volume that a stream fed unit by unit makes, up to
// `endOffset` bytes into unit `endUnit` (where a walk ended): units that
// follow each other on the volume make one piece.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/deep/segment_chain.h"

namespace bw {

// A stretch of the volume fed to a walk as one unit (a cluster, or the part
// of the first cluster from the picture's start).
struct TStreamUnit {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// `units`: in stream order, each with `offset` and `length` on the volume.
template <class TUnits>
std::vector<TByteRange> StreamPieces(const TUnits& units, size_t endUnit, uint64_t endOffset) {
  std::vector<TByteRange> pieces;
  for (size_t i = 0; i <= endUnit && i < units.size(); ++i) {
    const uint64_t length = i == endUnit ? endOffset : units[i].length;
    if (length == 0) continue;
    if (!pieces.empty() && pieces.back().offset + pieces.back().length == units[i].offset)
      pieces.back().length += length;
    else
      pieces.push_back(TByteRange{units[i].offset, length});
  }
  return pieces;
}

}  // namespace bw
