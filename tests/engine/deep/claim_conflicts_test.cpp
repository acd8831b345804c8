// Two pictures cannot hold the same bytes: which pictures keep their pieces,
// which are searched again without the contested ones, and which are given up.

#include "engine/deep/claim_conflicts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace bw {
namespace {

using TClaimPieces = std::vector<TByteRange>;
using F = TClaimFate;

// Answers are used in order, one per search again; once they run out, the last answer repeats.
struct TAgain {
  // What a search again for a picture finds, by search (the first, the second, ...).
  std::vector<std::optional<TClaimPieces>> answers;
};

// Each list of pieces becomes one answer, in the order the searches happen.
TAgain Finds(std::vector<TClaimPieces> each) {
  TAgain again;
  for (TClaimPieces& p : each) again.answers.emplace_back(std::move(p));
  return again;
}

// A single empty answer, which repeats, so every search again for that picture finds nothing.
TAgain FindsNothing() {
  TAgain again;
  again.answers.emplace_back(std::nullopt);
  return again;
}

// Entries of claims, fates and after share the picture index. after is compared only for kept
// pictures, so its entries for the others are placeholders.
struct TClaimCase {
  const char* name;
  std::vector<TClaimPieces> claims;
  std::map<size_t, TAgain> again;  // pictures that may be searched again
  std::vector<F> fates;
  std::vector<TClaimPieces> after;  // the claims afterwards, for those kept
  // Ranges each search again must have been told to leave out.
  std::map<size_t, TByteRange> mustExclude = {};
};

TEST(ClaimConflicts, KeepSearchAgainOrGiveUp) {
  // Ranges read as start and length, as the case names bear out. whole covers 4900 to 5500 and so
  // holds both shared (5000 to 5300) and inside (5100 to 5150), while the heads and own ranges
  // touch nothing else.
  const TByteRange headA{0, 100}, headB{1000, 100}, shared{5000, 300}, ownA{7000, 300},
      ownB{9000, 300}, whole{4900, 600}, inside{5100, 50};
  // A picture in one piece that lies inside another, or shares its start, is dropped without a
  // search again. A picture that loses a piece is searched again with the contested range
  // excluded. If any searched picture in a conflict finds nothing, every picture in it is given
  // up. So are two that keep meeting, whose answers collide on ownA and then on shared again.
  const std::vector<TClaimCase> cases{
      {"no overlap", {{headA, ownA}, {headB, ownB}, {whole}}, {}, {F::Kept, F::Kept, F::Kept},
       {{headA, ownA}, {headB, ownB}, {whole}}},
      {"a picture in one piece inside another", {{whole}, {inside}}, {}, {F::Kept, F::Dropped},
       {{whole}, {}}},
      {"two pictures in one piece with one start", {{whole}, {{4900, 200}}}, {},
       {F::Kept, F::Dropped}, {{whole}, {}}},
      {"a rebuild that took a whole picture's bytes finds its own",
       {{headA, shared}, {whole}},
       {{0, Finds({{headA, ownA}})}},
       {F::Kept, F::Kept},
       {{headA, ownA}, {whole}},
       {{0, whole}}},
      {"a rebuild that took a whole picture's bytes has nothing else",
       {{headA, shared}, {whole}},
       {{0, FindsNothing()}},
       {F::GivenUp, F::Kept},
       {{}, {whole}}},
      {"two rebuilds claim one piece and each finds its own without it",
       {{headA, shared}, {headB, shared}},
       {{0, Finds({{headA, ownA}})}, {1, Finds({{headB, ownB}})}},
       {F::Kept, F::Kept},
       {{headA, ownA}, {headB, ownB}},
       {{0, shared}, {1, shared}}},
      {"two rebuilds claim one piece and one has nothing else: both given up",
       {{headA, shared}, {headB, shared}},
       {{0, Finds({{headA, ownA}})}, {1, FindsNothing()}},
       {F::GivenUp, F::GivenUp},
       {{}, {}}},
      {"two rebuilds that keep meeting are given up",
       {{headA, shared}, {headB, shared}},
       {{0, Finds({{headA, ownA}, {headA, shared}})}, {1, Finds({{headB, ownA}, {headB, shared}})}},
       {F::GivenUp, F::GivenUp},
       {{}, {}}},
      {"a rebuild whose join lands inside another's run of clusters",
       {{headA, {5000, 2000}}, {headB, {6000, 300}}},
       {{1, Finds({{headB, ownB}})}},
       {F::Kept, F::Kept},
       {{headA, {5000, 2000}}, {headB, ownB}},
       {{1, {5000, 2000}}}},
      {"a rebuild whose join lands inside another's run and has nothing else",
       {{headA, {6000, 300}}, {headB, {5000, 2000}}},
       {{0, FindsNothing()}},
       {F::GivenUp, F::Kept},
       {{}, {headB, {5000, 2000}}}},
      {"a rebuild that runs through two others' pieces",
       {{headA, {5000, 5000}}, {headB, {5000, 300}}, {{800, 10}, {9000, 300}}},
       {{0, FindsNothing()}},
       {F::GivenUp, F::Kept, F::Kept},
       {{}, {headB, {5000, 300}}, {{800, 10}, {9000, 300}}},
       {{0, {9000, 300}}}},
      {"a third picture not in the conflict keeps its pieces",
       {{headA, shared}, {headB, shared}, {{20000, 10}, {30000, 10}}},
       {{0, FindsNothing()}, {1, Finds({{headB, ownB}})}},
       {F::GivenUp, F::GivenUp, F::Kept},
       {{}, {}, {{20000, 10}, {30000, 10}}}},
  };
  for (const TClaimCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TClaimPieces> claims = c.claims;
    // Counts the searches again per picture, which picks the answer for each call.
    std::map<size_t, size_t> asked;
    const TSearchAgain again = [&](size_t index, const std::vector<TByteRange>& excluded)
        -> std::optional<TClaimPieces> {
      const auto it = c.again.find(index);
      // A picture the case does not list must never be searched again.
      if (it == c.again.end()) {
        ADD_FAILURE() << "picture " << index << " searched again";
        return std::nullopt;
      }
      const auto must = c.mustExclude.find(index);
      if (must != c.mustExclude.end()) {
        EXPECT_NE(std::find(excluded.begin(), excluded.end(), must->second), excluded.end())
            << "picture " << index << " may use the contested piece again";
      }
      const size_t n = asked[index]++;
      if (n >= it->second.answers.size()) return it->second.answers.back();
      return it->second.answers[n];
    };
    const std::vector<F> fates = ResolveClaims(claims, again);
    // The ASSERT stops the case before claims are compared when the fates differ. ResolveClaims
    // rewrites claims in place, so kept pictures are checked against their new pieces.
    ASSERT_EQ(fates, c.fates);
    for (size_t i = 0; i < fates.size(); ++i) {
      if (fates[i] == F::Kept) {
        EXPECT_EQ(claims[i], c.after[i]) << "picture " << i;
      }
    }
  }
}

}  // namespace
}  // namespace bw
