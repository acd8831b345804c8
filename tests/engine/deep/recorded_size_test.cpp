// The file size a directory entry records, as a bound on which continuation
// a rebuild may take.

#include "engine/deep/recorded_size.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

// Each row gives a picture's length, the size its directory entry records and the cluster size,
// with the fit the test expects. A recorded 0 is Unknown, an equal length Exact and a greater one
// Longer. A shorter length is InLastCluster only when it ends past the first byte of the file's
// last cluster; otherwise it is Shorter. For 10000 on 4096 that cluster begins at 8192, so a
// length of 8193 is InLastCluster and 8192 is Shorter.
TEST(RecordedSizeFit, APictureFitsWhenItEndsInTheFilesLastCluster) {
  struct TCase {
    uint64_t length, recorded;
    uint32_t cluster;
    TSizeFit fit;
  };
  const TCase cases[] = {
      {10000, 0, 4096, TSizeFit::Unknown},
      {10000, 10000, 4096, TSizeFit::Exact},
      {10001, 10000, 4096, TSizeFit::Longer},
      {9999, 10000, 4096, TSizeFit::InLastCluster},
      // The file's last cluster holds its bytes 8192..9999.
      {8193, 10000, 4096, TSizeFit::InLastCluster},
      {8192, 10000, 4096, TSizeFit::Shorter},
      // A file that fills its last cluster: that cluster holds 4096..8191.
      {4097, 8192, 4096, TSizeFit::InLastCluster},
      {4096, 8192, 4096, TSizeFit::Shorter},
      {8192, 8192, 4096, TSizeFit::Exact},
      {8193, 8192, 4096, TSizeFit::Longer},
      // One cluster in all.
      {1, 4096, 4096, TSizeFit::InLastCluster},
      {0, 4096, 4096, TSizeFit::Shorter},
      {600, 512, 512, TSizeFit::Longer},
      {3 * 32768 + 1, 4 * 32768 - 7, 32768, TSizeFit::InLastCluster},
      {3 * 32768, 4 * 32768 - 7, 32768, TSizeFit::Shorter},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " of " + std::to_string(c.recorded) + " on " +
                 std::to_string(c.cluster));
    EXPECT_EQ(FitToRecordedSize(c.length, c.recorded, c.cluster), c.fit);
    // Only Longer and Shorter rule the picture out. An unknown size, or an end within the last
    // cluster, still may be the file.
    const bool may = c.fit == TSizeFit::Unknown || c.fit == TSizeFit::Exact ||
                     c.fit == TSizeFit::InLastCluster;
    EXPECT_EQ(MayBeTheFile(c.length, c.recorded, c.cluster), may);
  }
}

// Builds a two-piece candidate whose second piece starts a million bytes past the first. The
// second member of each piece is its length, so the pieces total first + second bytes, as the
// expected 48000 below shows (8192 + 39808).
TJoinCandidate Continuation(uint64_t first, uint64_t second, double score) {
  return TJoinCandidate{{{0, first}, {first + 1000000, second}}, true, score};
}

TEST(RecordedSizeJoin, TheSizeSinglesOutAContinuationAndNeverLetsAnotherBeTaken) {
  constexpr uint32_t kCluster = 4096;
  constexpr uint64_t kFile = 50000;  // its last cluster holds bytes 49152..49999
  // A score of 1.0 is expected to fit its seams, and twice kFitsScore is expected not to.
  const double good = 1.0, poor = kFitsScore * 2;
  // Totals: exact 50000, padded 49960 (past 49152, so within the last cluster), longer 53000, and
  // shorter 48000 (before the last cluster).
  const TJoinCandidate exact = Continuation(8192, kFile - 8192, good);
  const TJoinCandidate padded = Continuation(8192, kFile - 8192 - 40, good);
  const TJoinCandidate longer = Continuation(8192, kFile - 8192 + 3000, good);
  const TJoinCandidate shorter = Continuation(8192, kFile - 8192 - 2000, good);
  struct TCase {
    const char* name;
    std::vector<TJoinCandidate> candidates;
    uint64_t recorded;
    bool searchCut;
    TJoinVerdict verdict;
    size_t chosen;
  };
  // With no recorded size the join rule decides alone. With a size, a cut search stays Ambiguous
  // even for a lone exact candidate.
  const std::vector<TCase> cases{
      {"no size: the join rule alone", {exact, longer}, 0, false, TJoinVerdict::Ambiguous, 0},
      {"no size, one", {longer}, 0, false, TJoinVerdict::Taken, 0},
      {"the one of the size among two that fit", {longer, exact}, kFile, false,
       TJoinVerdict::Taken, 1},
      {"the one of the size, a runner-up of another size", {exact, Continuation(8192, 30000, poor)},
       kFile, false, TJoinVerdict::Taken, 0},
      {"a few bytes short, within the last cluster", {shorter, padded}, kFile, false,
       TJoinVerdict::Taken, 1},
      {"exact wins over near", {padded, exact}, kFile, false, TJoinVerdict::Taken, 1},
      {"two of exactly the size", {exact, Continuation(4096, kFile - 4096, good)}, kFile, false,
       TJoinVerdict::Ambiguous, 0},
      {"two near", {padded, Continuation(4096, kFile - 4096 - 100, good)}, kFile, false,
       TJoinVerdict::Ambiguous, 0},
      {"the one of the size does not fit its seams", {Continuation(8192, kFile - 8192, poor), longer},
       kFile, false, TJoinVerdict::NoneFits, 0},
      {"only a longer one", {longer}, kFile, false, TJoinVerdict::NoneFits, 0},
      {"only a shorter one", {shorter}, kFile, false, TJoinVerdict::NoneFits, 0},
      {"none at all", {}, kFile, false, TJoinVerdict::NoneFits, 0},
      {"the search was cut", {exact}, kFile, true, TJoinVerdict::Ambiguous, 0},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    const TJoinDecision d = DecideJoinWithSize(t.candidates, t.searchCut, t.recorded, kCluster);
    EXPECT_EQ(d.verdict, t.verdict) << d.reason;
    // Only a taken join names a candidate; every other verdict must carry a reason.
    if (d.verdict == TJoinVerdict::Taken) {
      EXPECT_EQ(d.chosen, t.chosen);
    } else {
      EXPECT_FALSE(d.reason.empty());
    }
  }
  // Given up for its size: the reason says so, with the figures.
  const TJoinDecision d = DecideJoinWithSize(std::vector{longer, shorter}, false, kFile, kCluster);
  // Both candidates are ruled out, so the reason must quote the recorded 50000 and the shorter
  // candidate's 48000 bytes.
  EXPECT_NE(d.reason.find("directory entry records"), std::string::npos) << d.reason;
  EXPECT_NE(d.reason.find("50000"), std::string::npos) << d.reason;
  EXPECT_NE(d.reason.find("48000"), std::string::npos) << d.reason;
}

}  // namespace
}  // namespace bw
