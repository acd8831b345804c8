#include "engine/deep/claim_conflicts.h"

#include <algorithm>
#include <utility>

namespace bw {

namespace {

// Searches again rarely change more than one pair at a time; pictures still
// at odds after this many rounds are given up.
constexpr int kRounds = 3;

bool Overlap(const TByteRange& a, const TByteRange& b) {
  return a.offset < b.offset + b.length && b.offset < a.offset + a.length;
}

// Pairs (i < j) of live claims with a piece in common.
std::vector<std::pair<size_t, size_t>> Conflicts(const std::vector<std::vector<TByteRange>>& claims,
                                                 const std::vector<TClaimFate>& fate) {
  struct TPiece {
    TByteRange range;
    size_t owner;
  };
  std::vector<TPiece> pieces;
  for (size_t i = 0; i < claims.size(); ++i)
    if (fate[i] == TClaimFate::Kept)
      for (const TByteRange& p : claims[i]) pieces.push_back(TPiece{p, i});
  std::sort(pieces.begin(), pieces.end(),
            [](const TPiece& a, const TPiece& b) { return a.range.offset < b.range.offset; });
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t a = 0; a < pieces.size(); ++a)
    for (size_t b = a + 1;
         b < pieces.size() &&
         pieces[b].range.offset < pieces[a].range.offset + pieces[a].range.length;
         ++b) {
      if (pieces[a].owner == pieces[b].owner) continue;
      pairs.emplace_back(std::min(pieces[a].owner, pieces[b].owner),
                         std::max(pieces[a].owner, pieces[b].owner));
    }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

// The pieces of `other` that hold bytes `claim` claims too.
void AddContested(const std::vector<TByteRange>& claim, const std::vector<TByteRange>& other,
                  std::vector<TByteRange>& excluded) {
  for (const TByteRange& o : other)
    if (std::any_of(claim.begin(), claim.end(), [&](const TByteRange& c) { return Overlap(c, o); }))
      excluded.push_back(o);
}

enum class Joining { First, Second, Both };

// Of two rebuilt claims that overlap, the one with a piece that begins
// strictly inside a piece of the other (its join lands in the middle of the
// other's run of clusters); Both when their overlapping pieces begin together.
Joining WhoJoinsInside(const std::vector<TByteRange>& first, const std::vector<TByteRange>& second) {
  for (const TByteRange& p : first)
    for (const TByteRange& q : second) {
      if (!Overlap(p, q)) continue;
      if (q.offset > p.offset) return Joining::Second;
      if (p.offset > q.offset) return Joining::First;
    }
  return Joining::Both;
}

}  // namespace

std::vector<TClaimFate> ResolveClaims(std::vector<std::vector<TByteRange>>& claims,
                                      const TSearchAgain& searchAgain) {
  const size_t n = claims.size();
  std::vector<TClaimFate> fate(n, TClaimFate::Kept);
  std::vector<std::vector<TByteRange>> excluded(n);
  auto rebuilt = [&](size_t i) { return claims[i].size() > 1; };
  for (int round = 0;; ++round) {
    const std::vector<std::pair<size_t, size_t>> pairs = Conflicts(claims, fate);
    if (pairs.empty()) break;
    if (round == kRounds) {
      for (const auto& [i, j] : pairs)
        for (const size_t k : {i, j})
          if (rebuilt(k)) fate[k] = TClaimFate::GivenUp;
      continue;  // what is left is between pictures in one piece, settled below
    }
    std::vector<bool> searchAgainFor(n, false);
    std::vector<std::pair<size_t, size_t>> bothJoined;
    // A rebuilt picture at odds with two or more others ran through their
    // bytes: it alone is searched again, and they keep theirs this round.
    std::vector<size_t> odds(n, 0);
    for (const auto& [i, j] : pairs) ++odds[i], ++odds[j];
    std::vector<bool> sweeping(n, false);
    for (const auto& [i, j] : pairs)
      for (const auto& [k, other] : {std::pair{i, j}, std::pair{j, i}})
        if (rebuilt(k) && odds[k] >= 2 && odds[k] > odds[other]) {
          sweeping[k] = searchAgainFor[k] = true;
          AddContested(claims[k], claims[other], excluded[k]);
        }
    for (const auto& [i, j] : pairs) {
      if (fate[i] != TClaimFate::Kept || fate[j] != TClaimFate::Kept) continue;
      if (sweeping[i] || sweeping[j]) continue;
      if (!rebuilt(i) && !rebuilt(j)) {
        const uint64_t si = claims[i][0].offset, sj = claims[j][0].offset;
        fate[si == sj ? j : (si < sj ? j : i)] = TClaimFate::Dropped;
        continue;
      }
      if (rebuilt(i) && rebuilt(j)) {
        // A piece that begins inside the other's piece joins onto bytes the
        // other decodes in step across a cluster boundary: the other keeps them.
        const Joining joining = WhoJoinsInside(claims[i], claims[j]);
        if (joining == Joining::Second) {
          AddContested(claims[j], claims[i], excluded[j]);
          searchAgainFor[j] = true;
          continue;
        }
        if (joining == Joining::First) {
          AddContested(claims[i], claims[j], excluded[i]);
          searchAgainFor[i] = true;
          continue;
        }
        bothJoined.emplace_back(i, j);
      }
      if (rebuilt(i)) {
        AddContested(claims[i], claims[j], excluded[i]);
        searchAgainFor[i] = true;
      }
      if (rebuilt(j)) {
        AddContested(claims[j], claims[i], excluded[j]);
        searchAgainFor[j] = true;
      }
    }
    for (size_t k = 0; k < n; ++k) {
      if (!searchAgainFor[k] || fate[k] != TClaimFate::Kept) continue;
      std::optional<std::vector<TByteRange>> again = searchAgain(k, excluded[k]);
      if (again && !again->empty())
        claims[k] = std::move(*again);
      else
        fate[k] = TClaimFate::GivenUp;
    }
    // Two rebuilt pictures that joined onto the same piece: where either has
    // no sole continuation without it, both go.
    for (const auto& [i, j] : bothJoined)
      if (fate[i] == TClaimFate::GivenUp || fate[j] == TClaimFate::GivenUp)
        fate[i] = fate[j] = TClaimFate::GivenUp;
  }
  return fate;
}

}  // namespace bw
