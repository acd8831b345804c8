/*
 * DecideJoin counts each set of pieces once, keeping its first occurrence, and counts the
 * measurable continuations whose score is at most kFitsScore. It takes the lowest-scoring one only
 * when it is the sole distinct continuation and the search was not cut; every other case returns a
 * reason.
 */
#include "engine/deep/join_rule.h"

#include <algorithm>
#include <cstdio>

namespace bw {

namespace {

// Two decimals, so a score of 1.234 reads "1.23".
std::string Score(double score) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", score);
  return text;
}

}  // namespace

TJoinDecision DecideJoin(std::span<const TJoinCandidate> candidates, bool searchCut) {
  // The same pieces found from two breaks are one continuation.
  std::vector<size_t> distinct;
  for (size_t i = 0; i < candidates.size(); ++i) {
    bool seen = false;
    // Comparing against the kept indices keeps the earliest occurrence, so `chosen` indexes into
    // the caller's order.
    for (const size_t k : distinct) seen = seen || candidates[k].pieces == candidates[i].pieces;
    if (!seen) distinct.push_back(i);
  }
  // `best == candidates.size()` marks that no fitting one has been seen yet.
  size_t fitting = 0, best = candidates.size();
  for (const size_t i : distinct) {
    const TJoinCandidate& c = candidates[i];
    // An unmeasurable seam never fits, whatever its default score.
    if (!c.measurable || c.score > kFitsScore) continue;
    ++fitting;
    // Strict less-than keeps the earlier of equal scores.
    if (best == candidates.size() || c.score < candidates[best].score) best = i;
  }

  TJoinDecision decision;
  if (fitting == 0) {
    decision.verdict = TJoinVerdict::NoneFits;
    if (searchCut)
      decision.reason = "a search limit (bytes decoded or candidates screened) was reached";
    else if (distinct.empty())
      decision.reason = "no continuation decodes to its end";
    else
      decision.reason = "no continuation that decodes to its end fits its seams";
    return decision;
  }
  decision.verdict = TJoinVerdict::Ambiguous;
  if (fitting > 1) {
    decision.reason =
        "ambiguous: " + std::to_string(fitting) + " continuations fit its seams alike";
    return decision;
  }
  if (distinct.size() > 1) {
    decision.reason = "ambiguous: one continuation fits its seams (score " +
                      Score(candidates[best].score) + "), but " +
                      std::to_string(distinct.size() - 1) +
                      " more decode to its end: shots made alike lie here";
    return decision;
  }
  if (searchCut) {
    decision.reason =
        "ambiguous: one continuation fits, but a search limit (bytes decoded or candidates "
        "screened) was reached before every candidate was looked at";
    return decision;
  }
  // Reached only with exactly one distinct continuation, one that fits, and an uncut search.
  decision.verdict = TJoinVerdict::Taken;
  decision.chosen = best;
  return decision;
}

}  // namespace bw
