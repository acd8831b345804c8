// The remaining-time estimate of the once-a-second display, and the summary
// printed at the end of a scan.
#include <gtest/gtest.h>

#include <limits>

#include "engine/remaining_time.h"
#include "engine/scan_summary.h"

namespace bw {
namespace {

TEST(RemainingTime, ScalesElapsedTimeByTheFractionDone) {
  struct TCase {
    int64_t elapsed;
    long double progress;
    std::optional<std::string> text;
  };
  const TCase cases[] = {
      {10, 0, std::nullopt},  // nothing done yet: keep "Estimating..."
      {10, 50, "0 h 0 m 10 s "},
      {30, 1, "0 h 49 m 30 s "},  // 3000 - 30 = 2970 s
      {3, 0.1L, "0 h 49 m 57 s "},
      {0, 12.5L, "0 h 0 m 0 s "},
      {7200, 25, "6 h 0 m 0 s "},
      {100, 200, "0 h 0 m 50 s "},            // past 100 %: the magnitude of a negative estimate
      {5, 40, "0 h 0 m 8 s "},                // 7.5 rounds to even
      {24, 64, "0 h 0 m 14 s "},              // 13.5 rounds to even
      {8, 64, "0 h 0 m 4 s "},                // 4.5 rounds to even
      {1'000'000'000, 1e-12L, std::nullopt},  // overflow: the display keeps its text
      {90, 25, "0 h 4 m 30 s "},
      {4000, 100, "0 h 0 m 0 s "},  // the final tick of a completed scan
      {0, 100, "0 h 0 m 0 s "},
      {3600, 100.0L / 37, "36 h 0 m 0 s "},  // hours are not limited to 23
      {100, 110, "0 h 0 m 9 s "},            // -9.09 rounds to -9
      {10, 0.5L, "0 h 33 m 10 s "},
      // The whole 64-bit range is shown; past it the display keeps its text.
      {9'000'000'000'000'000'000, 200, "1250000000000000 h 0 m 0 s "},  // R = -4.5e18
      {4'000'000'000'000'000'000, 50, "1111111111111111 h 6 m 40 s "},  // R = 4e18
      {6'000'000'000'000'000'000, 25, std::nullopt},                    // R = 1.8e19
      {-6'000'000'000'000'000'000, 25, std::nullopt},                   // R = -1.8e19
      {10, std::numeric_limits<long double>::quiet_NaN(), std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.elapsed) + " s at " +
                 std::to_string(static_cast<double>(c.progress)));
    EXPECT_EQ(RemainingTimeText(c.elapsed, c.progress), c.text);
  }
}

TEST(ScanSummary, ListsTheFirstTwentyUnreadableRangesThenACount) {
  TScanSummary s;
  s.ending = TScanEnding::Completed;
  s.picturesSaved = 12;
  s.leftOutByFilter = 3;
  s.metadataUnreadable = 1;
  s.bytesRead = 50'000'000;
  s.volumeSize = 50'000'000;
  s.seconds = 2;
  for (uint64_t i = 0; i < 23; ++i) s.unreadable.push_back({i * 4096, 512});
  const std::string text = FormatSummary(s);
  EXPECT_EQ(text.rfind("Recovery completed\n", 0), 0u) << text;
  EXPECT_NE(text.find("pictures saved:         12\n"), std::string::npos) << text;
  EXPECT_NE(text.find("left out by the filter: 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("metadata unreadable:    1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("unreadable byte ranges: 23\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    0-511 (512 bytes)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    77824-78335 (512 bytes)\n"), std::string::npos) << text;  // the 20th
  EXPECT_EQ(text.find("81920-"), std::string::npos) << text;                         // the 21st
  EXPECT_NE(text.find("    ... and 3 more\n"), std::string::npos) << text;
  EXPECT_NE(text.find("speed:                  25.0 MB/s\n"), std::string::npos) << text;
}

TEST(ScanSummary, FailedScanCarriesItsCause) {
  TScanSummary s;
  s.ending = TScanEnding::Failed;
  s.failure = "The recovery stopped.\nNo space left on device: /out/7.jpg";
  const std::string text = FormatSummary(s);
  EXPECT_EQ(text.rfind("Recovery failed\n  The recovery stopped.", 0), 0u) << text;
  EXPECT_NE(text.find("speed:                  0.0 MB/s"), std::string::npos) << text;
}

}  // namespace
}  // namespace bw
