#pragma once
// Rebuilds a progressive picture that a file system stored in two or three
// pieces. The break may fall in any scan; a continuation is taken only when
// libjpeg decodes every remaining scan over it with no warning, every
// coefficient gets its last bits, the marker segments between the scans lie
// where they belong, and the join passes the rule in join_rule.h on the final
// picture.

#include <cstdint>
#include <span>

#include "engine/deep/cluster_geometry.h"
#include "engine/deep/fragment_rebuild.h"
#include "engine/deep/owned_ranges.h"
#include "engine/deep/rebuild_source.h"

namespace bw {

// `start` is the picture's first byte (FF D8), on a cluster of `grid`, and
// its frame is progressive. `farHeads` (volume order) are the clusters
// anywhere on the volume where the rest of a picture in pieces may begin;
// the clusters right behind a break are tried first in any case.
TRebuildResult RebuildProgressive(TRebuildSource& source, const TClusterGrid& grid,
                                  const TOwnedRanges& owned, uint64_t start,
                                  const TRebuildLimits& limits,
                                  std::span<const uint64_t> farHeads);

}  // namespace bw
