#pragma once
// The rule by which a picture stored in pieces is rebuilt: which of the
// continuations found behind its break, if any, is taken. A wrong picture
// saved as right is worse than a picture given up, so a continuation is
// taken only when the evidence singles it out.
//
// The evidence for one continuation, gathered by the rebuild in this order,
// each step cheaper than the next and run only for what passed the one
// before, and for every candidate cluster within the search limits (the
// first that passes does not end the search):
//   1. the cluster screen: the cluster can be image data at all;
//   2. the walk: the stream decodes on from the break over it, code by code,
//      with its restart markers in sequence, through exactly the frame's
//      MCUs to the end marker;
//   3. the DC pre-screen at 1/8 scale (loose, so as to lose no picture of
//      its own): the row of MCUs behind the join and the rows below it keep
//      near the steps of the picture's own rows;
//   4. libjpeg decodes the pieces whole without a warning, and the seam at
//      every join is measured on full-resolution pixels, brightness and
//      colour (join_seam.h): its score says how far the join stands out from
//      the picture's own MCU edges, about 1 for a picture's own seam. This
//      measure covers joins in the first rows too.
//
// The decision over the continuations that reached step 4 (the same pieces
// found twice count once):
//   - a continuation fits when its score is at most kFitsScore;
//   - none fits: given up;
//   - two or more fit: given up as ambiguous (shots of one scene, a burst,
//     share tables, size and content: a sibling's tail that falls in step
//     with the decoder can fit as well as the picture's own);
//   - one fits, but another continuation also decoded to the end, whatever
//     its seam score: given up as ambiguous. Only a picture made alike (the
//     same size, sampling, tables and restart interval: another shot of the
//     same camera, most often of the same burst) decodes to the end of
//     another's first piece, and in the table of burst cases the tail of a
//     sibling that falls in step with the decoder scores as low as the
//     picture's own (0.6 to 1.1) while the ones out of step score 2 to 10: a
//     runner-up at any score says that siblings lie here, and the one that
//     fits may be one of them. So the margin the best must beat the
//     runner-up by is all of it: there must be no runner-up;
//   - one fits, but a limit of the search cut it short before every
//     candidate was looked at: given up as ambiguous (one not looked at
//     might fit as well);
//   - otherwise the one that fits is taken, unless the rebuild then finds
//     the picture's scene shot again: image data near the break, outside
//     the pieces taken and no copy of their bytes, that show the same scene
//     (scene_likeness.h), decoded from the break or, in pictures with
//     restart markers, on their own from a marker. Shots of a burst lie
//     there, and when the picture's own continuation is lost, the tail of
//     one of them can fall in step with the decoder and be the only one that
//     decodes to the end: its seams fit as well as the picture's own, so
//     only the other shots' presence gives it away. Given up as ambiguous.
//     A burst whose other shots left no image data near the break (a lone
//     sibling's tail) cannot be told from the picture's own continuation by
//     its bytes.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "engine/deep/segment_chain.h"

namespace bw {

// A picture's own seams score about 1: 0.3 to 2.2 over the 129 joins rebuilt
// on the benchmark's fragmented card and in the table of cases (smooth, flat
// and textured pictures, joins in every row), up to 2.9 where the content
// itself changes along the row of MCUs at the join (the generator's textured
// pictures change their stripes every third row of MCUs). Joins onto other
// content, onto a shifted DC predictor or through a join MCU of two streams'
// bits score from about 3 up to 10 and more; a lone one of those that decodes
// to the end is rare (it needs a picture made alike), so the limit leans
// towards the picture's own seams: 3.5 leaves a fifth of headroom over the
// highest of them.
inline constexpr double kFitsScore = 3.5;
enum class TJoinVerdict {
  Taken,      // `chosen` is the picture
  NoneFits,   // no continuation reached the end or fitted its seams
  Ambiguous,  // more than one fits, the best is not clearly best, or the search was cut
};

struct TJoinCandidate {
  std::vector<TByteRange> pieces;
  bool measurable = false;  // the seam had edges to compare with
  double score = 0;         // the worst of its joins' seam scores
};

struct TJoinDecision {
  TJoinVerdict verdict = TJoinVerdict::NoneFits;
  size_t chosen = 0;   // index into the candidates, when taken
  std::string reason;  // for a picture given up
};

// `candidates`: every continuation that reached step 4, in the order found.
// `searchCut`: a limit of the search ended it before every candidate was
// looked at.
TJoinDecision DecideJoin(std::span<const TJoinCandidate> candidates, bool searchCut);

}  // namespace bw
