// How the command line's words become the job's inputs, and the progress
// texts it prints.
#include "cli/cli_arguments.h"
#include "engine/run_checks.h"

#include <gtest/gtest.h>

#include "cli/progress_text.h"

namespace bw {
namespace {

// Only a single letter, in either case and optionally followed by one colon, counts as a drive; it
// is stored upper-cased. Digits, two letters, a second colon, a slash, the empty word and
// non-ASCII bytes all stay paths.
TEST(ClassifySource, OneLetterWithOrWithoutColonIsADriveEverythingElseAPath) {
  struct TCase {
    const char* source;
    bool letter;
    char expected;
  };
  const TCase cases[] = {
      {"D", true, 'D'},  {"d", true, 'D'},        {"e:", true, 'E'},      {"Z:", true, 'Z'},
      {"./D", false, 0}, {"D:/", false, 0},       {"DE", false, 0},       {"1", false, 0},
      {"1:", false, 0},  {"/dev/sdb1", false, 0}, {"card.img", false, 0}, {"", false, 0},
      {":", false, 0},   {"\xC3\x84", false, 0},  {"D::", false, 0},
  };
  for (const TCase& c : cases) {
    const TSourceArgument s = ClassifySource(c.source);
    EXPECT_EQ(s.isDriveLetter, c.letter) << '"' << c.source << '"';
    if (c.letter) {
      EXPECT_EQ(s.letter, c.expected) << c.source;
    } else {
      // A path keeps the word unchanged, so "" and ":" come back as themselves.
      EXPECT_EQ(s.path, c.source);
    }
  }
}

TEST(ParseOptions, OnlySortAndNamesTakeExactlyTheirWords) {
  EXPECT_EQ(ParseOriginFilter("camera"), TOriginFilter::Camera);
  EXPECT_EQ(ParseOriginFilter("software"), TOriginFilter::Software);
  EXPECT_EQ(ParseOriginFilter("camera,software"), TOriginFilter::CameraOrSoftware);
  EXPECT_EQ(ParseOriginFilter("software,camera"), TOriginFilter::CameraOrSoftware);
  // Matching is exact and case-sensitive: the two origins are accepted in either order, but a
  // trailing comma, a space after the comma or a repeated word gives nullopt.
  for (const char* bad :
       {"", "all", "Camera", "camera,", "camera, software", "camera,camera", "phone"})
    EXPECT_EQ(ParseOriginFilter(bad), std::nullopt) << bad;

  EXPECT_EQ(ParseSortMode("none"), TSortMode::None);
  EXPECT_EQ(ParseSortMode("day"), TSortMode::Day);
  EXPECT_EQ(ParseSortMode("month"), TSortMode::Month);
  EXPECT_EQ(ParseSortMode("year"), TSortMode::Year);
  for (const char* bad : {"", "Day", "week", "0", "days"})
    EXPECT_EQ(ParseSortMode(bad), std::nullopt) << bad;

  EXPECT_EQ(ParseOriginalNames("number"), false);
  EXPECT_EQ(ParseOriginalNames("original"), true);
  for (const char* bad : {"", "Original", "numbers", "on", "1", "original,number"})
    EXPECT_EQ(ParseOriginalNames(bad), std::nullopt) << bad;
}

// A relative folder is joined to the working folder; "." adds nothing. The result ends in exactly
// one slash, so "/" stays "/".
TEST(OutputFolderPath, IsAbsoluteAndEndsWithASlash) {
  EXPECT_EQ(OutputFolderPath("out", "/home/u"), "/home/u/out/");
  EXPECT_EQ(OutputFolderPath("out/", "/home/u/"), "/home/u/out/");
  EXPECT_EQ(OutputFolderPath(".", "/home/u"), "/home/u/");
  EXPECT_EQ(OutputFolderPath("/media/backup", "/home/u"), "/media/backup/");
  EXPECT_EQ(OutputFolderPath("/", "/home/u"), "/");
}

TEST(ProgressText, PercentIsCappedAndTheEstimateFollowsIt) {
  // A total of zero reads as 0 % instead of dividing by zero.
  EXPECT_EQ(PercentRead(0, 0), 0);
  EXPECT_EQ(PercentRead(50, 200), 25);
  EXPECT_EQ(PercentRead(300, 200), 100);  // the size was an underestimate

  TProgressState s{52'428'800, 209'715'200, 17, 30};  // a quarter after 30 s
  // A quarter took 30 s, so the other three quarters take 90 s, shown as 1 m 30 s with a trailing
  // space.
  EXPECT_EQ(RemainingText(s), "0 h 1 m 30 s ");
  EXPECT_EQ(ProgressLineText(s),
            "25 % read (52428800 of 209715200 bytes), 17 pictures, 0 h 1 m 30 s left");
  const std::string bar = ProgressBarText(s, 80);
  EXPECT_EQ(bar.size(), 80u) << bar;
  // The bar has 30 cells and 25 % of 30 is 7.5, which is rounded down to 7 '#' and 23 '.'. rfind
  // at position 0 checks that the text starts with the bar.
  EXPECT_EQ(bar.rfind("[" + std::string(7, '#') + std::string(23, '.') + "]", 0), 0u)
      << bar;  // 7 of 30
  // Other figures, same width: the bar stays in place.
  EXPECT_EQ(ProgressBarText({0, 209'715'200, 0, 0}, 80).size(), 80u);
  EXPECT_NE(bar.find("]  25 %   17 pictures   0 h 1 m 30 s left"), std::string::npos) << bar;

  TProgressState start{0, 1000, 1, 3};
  // With nothing read there is no rate to project, and one picture is written in the singular.
  EXPECT_EQ(RemainingText(start), "Estimating...");
  EXPECT_EQ(ProgressLineText(start), "0 % read (0 of 1000 bytes), 1 picture, Estimating...");

  // The deep scan's second pass counts its candidates, not bytes.
  TProgressState deep{1000, 1000, 17, 40};
  // Once the deep counts are set, the line drops bytes and time. 44 of 176 is again a quarter, so
  // the bar matches the one above.
  deep.deepChecked = 44;
  deep.deepTotal = 176;
  EXPECT_EQ(ProgressLineText(deep), "deep scan 44 of 176 checked, 17 pictures");
  const std::string deepBar = ProgressBarText(deep, 80);
  EXPECT_EQ(deepBar.size(), 80u) << deepBar;
  EXPECT_EQ(deepBar.rfind("[" + std::string(7, '#') + std::string(23, '.') + "]", 0), 0u)
      << deepBar;  // a quarter of 30
  EXPECT_NE(deepBar.find("]  deep scan 44 of 176   17 pictures"), std::string::npos) << deepBar;
}

}  // namespace
}  // namespace bw
