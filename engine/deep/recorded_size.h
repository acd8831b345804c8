#pragma once
// A picture's file size as its directory entry records it, as evidence for
// the rebuild. A file starts on a cluster and holds its bytes from there;
// a picture's bytes end with its end-of-image marker, and a camera's file
// ends there too, or holds a few bytes more (padding) within its last
// cluster. So a picture of L bytes can be the file of S bytes on clusters of
// C bytes only when L <= S and its last byte lies in the file's last
// cluster: (L - 1) / C == (S - 1) / C.
//
// How the rebuild uses it (the rule in join_rule.h decides among what is
// left):
//   - a continuation whose pieces add up to a length that cannot be the
//     file is never taken;
//   - when some continuations make exactly the recorded size, only those
//     are weighed; else those that end in the file's last cluster. The
//     others are not the file's bytes, so they are no runner-up: the size
//     is the evidence that singles one out;
//   - the check for the picture's scene shot again near the break still
//     stands: a sibling of a burst whose tail falls in step with the decoder
//     makes the recorded size whenever its shot's size is the picture's plus
//     a whole number of clusters, one in a cluster's size of shots, and
//     shots of a smooth scene can even have one size to the byte.
// A file may hold more than its picture behind the end marker (the other
// pictures a multi-picture index names, an appended video): the caller
// passes no size for pictures whose header says so; for the others a
// rebuild that comes out shorter is not taken, as a wrong picture weighs
// more than a lost one.
#include <cstdint>
#include <span>

#include "engine/deep/join_rule.h"

namespace bw {

enum class TSizeFit : uint8_t {
  Unknown,        // no size recorded
  Exact,          // the picture is the file to the byte
  InLastCluster,  // the file holds a few bytes more, within its last cluster
  Shorter,        // the file holds more than a cluster's worth behind the picture
  Longer,         // the picture is longer than the file
};

// `recordedSize` 0: unknown. `clusterSize` > 0.
TSizeFit FitToRecordedSize(uint64_t length, uint64_t recordedSize, uint32_t clusterSize);

// Whether a picture of `length` bytes can be the file (Unknown counts).
inline bool MayBeTheFile(uint64_t length, uint64_t recordedSize, uint32_t clusterSize) {
  const TSizeFit fit = FitToRecordedSize(length, recordedSize, clusterSize);
  return fit == TSizeFit::Unknown || fit == TSizeFit::Exact || fit == TSizeFit::InLastCluster;
}

// DecideJoin over the continuations that the recorded size allows (see
// above); with no size recorded, DecideJoin over all of them. `chosen`
// indexes `candidates`.
TJoinDecision DecideJoinWithSize(std::span<const TJoinCandidate> candidates, bool searchCut,
                                      uint64_t recordedSize, uint32_t clusterSize);

}  // namespace bw
