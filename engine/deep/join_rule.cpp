#include "engine/deep/join_rule.h"

#include <algorithm>

namespace bw {

TJoinDecision DecideJoin(const std::vector<TJoinEvidence>& passed, bool searchCut) {
  std::vector<const std::vector<TByteRange>*> distinct;
  std::vector<size_t> index;
  for (size_t i = 0; i < passed.size(); ++i) {
    const bool seen =
        std::any_of(distinct.begin(), distinct.end(),
                    [&](const std::vector<TByteRange>* p) { return *p == passed[i].pieces; });
    if (!seen) {
      distinct.push_back(&passed[i].pieces);
      index.push_back(i);
    }
  }
  TJoinDecision decision;
  if (distinct.empty()) {
    decision.verdict = TJoinVerdict::NoneFits;
    decision.reason = searchCut ? "the search limit of decoded bytes was reached"
                                : "no continuation decodes to its end";
    return decision;
  }
  if (distinct.size() > 1) {
    decision.verdict = TJoinVerdict::Ambiguous;
    decision.reason = "ambiguous: " + std::to_string(distinct.size()) +
                      " continuations decode to its end and fit alike";
    return decision;
  }
  if (searchCut) {
    decision.verdict = TJoinVerdict::Ambiguous;
    decision.reason =
        "ambiguous: one continuation fits, but the search limit of decoded bytes was reached "
        "before every candidate was screened";
    return decision;
  }
  decision.verdict = TJoinVerdict::Taken;
  decision.chosen = index[0];
  return decision;
}

}  // namespace bw
