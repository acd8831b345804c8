#pragma once
// Rebuilds a picture that a file system stored in pieces. The picture's
// bytes from its start are decoded cluster by cluster; where they stop being
// its own (a cluster that cannot be image data, the decoder's first
// complaint, or a jump in the 1/8-scale picture between two rows of blocks),
// every cluster behind that break that no whole picture owns is tried, within
// the limits, by decoding on from the break. Which continuation is taken, if
// any, is the rule in join_rule.h: only one that alone decodes to the end
// marker with exactly the frame's MCUs, that libjpeg finds whole, and whose
// seams fit the picture's own on full-resolution pixels. Two pieces are
// searched first; a continuation that goes well for a while and then breaks
// again is followed the same way when no two-piece one fits, as far as the
// limits allow. Where the picture's directory entry records its file size,
// only continuations that make that size are weighed (recorded_size.h).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/deep/cluster_geometry.h"
#include "engine/deep/owned_ranges.h"
#include "engine/deep/picture_size_limit.h"
#include "engine/deep/segment_chain.h"

namespace bw {

// Bytes of the source from `base` on, in memory.
struct TVolumeView {
  uint64_t base = 0;
  std::span<const uint8_t> bytes;

  uint64_t End() const { return base + bytes.size(); }
  // [offset, offset + length) clipped to what the view holds.
  std::span<const uint8_t> Slice(uint64_t offset, uint64_t length) const {
    if (offset < base || offset >= End()) return {};
    const uint64_t n = std::min<uint64_t>(length, End() - offset);
    return bytes.subspan(static_cast<size_t>(offset - base), static_cast<size_t>(n));
  }
};

// Counts, not times, bound the search.
struct TRebuildLimits {
  size_t breakCandidates = 8;
  size_t screenedClusters = 256;          // per break, right behind it
  uint64_t searchDistance = 64ull << 20;  // from the break, for those right behind it
  size_t farCandidates = 4096;            // per break, anywhere on the volume
  uint64_t decodedBytes = 256ull << 20;   // per picture
  uint64_t maxPictureSize = kMaxPictureSize;
  size_t maxPieces = 4;
  // The picture's file size as its directory entry records it; 0 unknown.
  // How it bounds the rebuild: recorded_size.h.
  uint64_t recordedSize = 0;
};

enum class TRebuildOutcome {
  Whole,           // the bytes from the start decode whole: one piece
  Rebuilt,         // found in two or more pieces
  GivenUp,         // broken, and no continuation singled out within the limits
  NotRebuildable,  // a header or kind of picture the search does not take
};

const char* RebuildOutcomeName(TRebuildOutcome outcome);

struct TRebuildResult {
  TRebuildOutcome outcome = TRebuildOutcome::GivenUp;
  std::vector<TByteRange> pieces;  // offsets on the source, in picture order
  std::string reason;              // for GivenUp and NotRebuildable
  uint64_t decodedBytes = 0;
  size_t breaksTried = 0, continuationsTried = 0, clustersScreened = 0;
  // Nothing fitted and no limit cut the search short: other candidates may
  // still be tried.
  bool noneFitted = false;
  // A limit (bytes decoded, candidates screened) ended the search.
  bool limitReached = false;
  // Where, behind its first piece, other bytes may begin: the clusters at
  // its breaks. Another picture's piece may start there without heading a
  // run of image data on the cluster map.
  std::vector<uint64_t> clustersAtBreaks;
};

class TRebuildSource;

// `start` is the picture's first byte (FF D8), on a cluster of `grid`.
// `owned` holds the ranges of whole pictures (not this one). The clusters
// right behind a break are tried first; then `farHeads` (clusters in volume
// order where the rest of a picture in pieces may begin: cluster_map.h),
// anywhere on the volume, before or after the break, nearest first, up to
// limits.farCandidates of them per break. When that limit leaves some
// untried, no continuation is taken.
TRebuildResult RebuildPicture(TRebuildSource& source, const TClusterGrid& grid,
                              const TOwnedRanges& owned, uint64_t start,
                              const TRebuildLimits& limits = {},
                              std::span<const uint64_t> farHeads = {});
// The whole volume (or all the search may reach) in memory.
TRebuildResult RebuildPicture(const TVolumeView& view, const TClusterGrid& grid,
                              const TOwnedRanges& owned, uint64_t start,
                              const TRebuildLimits& limits = {},
                              std::span<const uint64_t> farHeads = {});

}  // namespace bw
