#pragma once
// The rule by which a picture stored in pieces is rebuilt: which of the
// continuations found behind its break, if any, is taken. A wrong picture
// saved as right is worse than a picture given up, so a continuation is
// taken only when the evidence singles it out.
//
// The evidence for one continuation (gathered by the rebuild, in this order,
// each step cheaper than the next and run only for what passed the last):
//   1. the cluster screen: the cluster can be image data at all;
//   2. the walk: the stream decodes on from the break over it, code by code,
//      with restart markers in sequence, through exactly the frame's MCUs to
//      the end marker;
//   3. the seam at 1/8 scale (DC pre-screen): the row of MCUs behind the
//      join steps and shifts no more than 2.5 times the picture's own rows
//      plus 10 and 12 grey levels (1.5 times behind a middle piece, which
//      stands on more guesses), and the rows behind it no more than twice the
//      picture's typical rows plus 10; joins in the first rows, with no rows
//      of their own to compare with, are measured against what there is;
//   4. libjpeg decodes the pieces whole, without a warning.
// Every continuation within the search limits is screened; the first that
// passes does not end the search.
//
// Nothing of this tells the tail of a sibling shot that falls in step with
// the decoder (same scene, same tables, only per-shot noise) from the
// picture's own continuation: where both are there, both pass and the
// picture is given up; where only the sibling's is, the deep pass gives up
// both pictures when the sibling's own first piece claims it too.
//
// The decision, over the continuations that passed every step:
//   - none: given up, no continuation fits;
//   - exactly one, with every candidate screened: taken;
//   - exactly one, but the limits cut the search before every candidate was
//     screened: given up as ambiguous (an unscreened one might fit as well);
//   - two or more: given up as ambiguous. Shots of one scene in a burst share
//     tables, size and content; the tail of a sibling shot can pass every
//     step above, and nothing at these scales tells it from the picture's
//     own continuation with the headroom this needs.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/deep/segment_chain.h"

namespace bw {

enum class TJoinVerdict {
  Taken,      // `chosen` is the picture
  NoneFits,   // no continuation passed
  Ambiguous,  // more than one passed, or the search was cut short
};

struct TJoinDecision {
  TJoinVerdict verdict = TJoinVerdict::NoneFits;
  size_t chosen = 0;   // index into the continuations, when taken
  std::string reason;  // for a picture given up
};

struct TJoinEvidence {
  std::vector<TByteRange> pieces;
};

// `passed`: each continuation that passed every step, in the order found
// (the same pieces found twice count once). `searchCut`: a limit of the
// search (decoded bytes) ended it before every candidate was screened.
TJoinDecision DecideJoin(const std::vector<TJoinEvidence>& passed, bool searchCut);

}  // namespace bw
