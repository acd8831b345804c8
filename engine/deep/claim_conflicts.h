#pragma once
// Two pictures cannot hold the same bytes. When the pictures the deep pass
// found claim overlapping pieces, this decides which keep their pieces, which
// are searched again and which are given up:
//   - two pictures that each lie in one piece, one beginning inside the
//     other: the one that begins inside is part of the other (a thumbnail, a
//     preview), not a picture of its own, and is dropped; with the same
//     beginning the later one in the list is dropped;
//   - a rebuilt picture at odds with two or more others (and with more than
//     each of them) ran through their bytes: it alone is searched again with
//     all of theirs excluded;
//   - a rebuilt picture (two or more pieces) that claims bytes of a picture
//     in one piece: the one-piece picture keeps them (it decodes whole as it
//     lies) and the rebuilt one is searched again with them excluded;
//   - two rebuilt pictures, one of whose pieces begins inside a piece of the
//     other: the other decodes those bytes in step across a cluster
//     boundary, the first only by a join into the middle of them; the other
//     keeps them and the first is searched again without them;
//   - two rebuilt pictures that joined onto the same piece: nothing says
//     whose it is; both are searched again with it excluded, and where that
//     leaves either without a sole continuation, both are given up (the
//     piece may well have been that one's, taken on the same kind of
//     evidence as the other's claim).
// A rebuilt picture that a search again leaves without a sole continuation
// is given up.
// New pieces from a search again are checked again against all others; a
// picture still at odds after a few rounds is given up.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "engine/deep/segment_chain.h"

namespace bw {

enum class TClaimFate {
  Kept,       // its pieces as found (or as found again)
  Dropped,    // one piece lying inside another picture's: not a picture of its own
  GivenUp,    // a rebuilt picture left without a sole continuation
};

// Searches claimant `index` again with `excluded` (ranges on the volume) not
// to be used; returns its new pieces, or nothing when it then has no sole
// continuation.
using TSearchAgain = std::function<std::optional<std::vector<TByteRange>>(
    size_t index, const std::vector<TByteRange>& excluded)>;

// `claims`: the pieces of each picture found, in the order of their first
// bytes; updated in place with pieces found again. Returns each one's fate.
std::vector<TClaimFate> ResolveClaims(std::vector<std::vector<TByteRange>>& claims,
                                      const TSearchAgain& searchAgain);

}  // namespace bw
