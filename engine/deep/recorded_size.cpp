/*
 * Compares a rebuilt picture's length with the file size its directory entry records. It narrows
 * the continuations handed to DecideJoin to those whose summed piece lengths fit that size, then
 * maps the chosen index back to the caller's list.
 */
#include "engine/deep/recorded_size.h"

#include <vector>

namespace bw {

namespace {

uint64_t PiecesLength(const TJoinCandidate& candidate) {
  uint64_t length = 0;
  for (const TByteRange& p : candidate.pieces) length += p.length;
  return length;
}

}  // namespace

TSizeFit FitToRecordedSize(uint64_t length, uint64_t recordedSize, uint32_t clusterSize) {
  if (recordedSize == 0) return TSizeFit::Unknown;
  if (length == recordedSize) return TSizeFit::Exact;
  if (length > recordedSize) return TSizeFit::Longer;
  // Same cluster index for both last bytes: with C 4096 and S 10000, L 9000 gives 2 and 2, so
  // InLastCluster, while L 8000 gives 1, so Shorter; length 0 is kept out because length - 1 would
  // wrap.
  if (length > 0 && (length - 1) / clusterSize == (recordedSize - 1) / clusterSize)
    return TSizeFit::InLastCluster;
  return TSizeFit::Shorter;
}

TJoinDecision DecideJoinWithSize(std::span<const TJoinCandidate> candidates, bool searchCut,
                                 uint64_t recordedSize, uint32_t clusterSize) {
  if (recordedSize == 0 || candidates.empty()) return DecideJoin(candidates, searchCut);
  std::vector<size_t> exact, near;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const TSizeFit fit = FitToRecordedSize(PiecesLength(candidates[i]), recordedSize, clusterSize);
    if (fit == TSizeFit::Exact) exact.push_back(i);
    if (fit == TSizeFit::InLastCluster) near.push_back(i);
  }
  // Exact fits win outright; the last-cluster fits are weighed only when none is exact.
  const std::vector<size_t>& weighed = exact.empty() ? near : exact;
  TJoinDecision decision;
  if (weighed.empty()) {
    decision.verdict = TJoinVerdict::NoneFits;
    decision.reason = "no continuation that decodes to its end makes the " +
                            std::to_string(recordedSize) +
                            " bytes its directory entry records (the nearest makes ";
    // The reason names the candidate length closest to the recorded size by absolute difference;
    // on a tie the earlier candidate stays.
    uint64_t nearest = PiecesLength(candidates[0]);
    for (const TJoinCandidate& c : candidates) {
      const uint64_t length = PiecesLength(c);
      const auto off = [recordedSize](uint64_t l) {
        return l > recordedSize ? l - recordedSize : recordedSize - l;
      };
      if (off(length) < off(nearest)) nearest = length;
    }
    decision.reason += std::to_string(nearest) + ")";
    return decision;
  }
  std::vector<TJoinCandidate> kept;
  for (const size_t i : weighed) kept.push_back(candidates[i]);
  decision = DecideJoin(kept, searchCut);
  // DecideJoin's index points into kept, so it is mapped back through weighed to index candidates.
  if (decision.verdict == TJoinVerdict::Taken)
    decision.chosen = weighed[decision.chosen];
  else if (!decision.reason.empty())
    decision.reason += " (of those that make the size its directory entry records)";
  return decision;
}

}  // namespace bw
