/*
 * Turns a TProgressState into the two progress texts the command line prints: a bar with a
 * fixed-width tail, and a plain line. Both switch to the deep scan's second pass whenever
 * deepTotal is positive. Otherwise they show the share of bytes read, the pictures restored and a
 * remaining-time estimate. PercentRead supplies the share to both texts and also feeds
 * RemainingTimeText through RemainingText.
 */
#include "cli/progress_text.h"

#include <cmath>

#include "engine/remaining_time.h"
#include "i18n/translate.h"

namespace bw {
namespace {

std::string PercentText(const TProgressState& s) {
  // floor rounds down, so 99.9 shows as "99 %" and "100 %" appears only once everything is read.
  return std::to_string(static_cast<int>(std::floor(PercentRead(s.bytesRead, s.totalSize)))) + " %";
}

std::string PicturesText(int32_t n) {
  return std::to_string(n) + (n == 1 ? " picture" : " pictures");
}

std::string TimeLeftText(const TProgressState& s) {
  // A text without the trailing blank, such as the placeholder from RemainingText, is returned
  // without "left".
  const std::string remaining = RemainingText(s);
  // The estimate ends with a blank, as the window shows it.
  return remaining.back() == ' ' ? remaining + "left" : remaining;
}

std::string DeepCheckedText(const TProgressState& s) {
  return "deep scan " + std::to_string(s.deepChecked) + " of " + std::to_string(s.deepTotal);
}

}  // namespace

long double PercentRead(uint64_t bytesRead, uint64_t totalSize) {
  // An unknown size gives 0 instead of dividing by zero.
  if (totalSize == 0) return 0;
  const long double percent =
      static_cast<long double>(bytesRead) * 100 / static_cast<long double>(totalSize);
  // The clamp keeps a read count that overshoots the size at 100.
  return percent > 100 ? 100 : percent;
}

std::string RemainingText(const TProgressState& s) {
  // When RemainingTimeText gives no estimate, the translated placeholder is shown instead.
  const auto text = RemainingTimeText(s.elapsedSeconds, PercentRead(s.bytesRead, s.totalSize));
  return text ? *text : Translate("Estimating...");
}

std::string ProgressBarText(const TProgressState& s, int width) {
  // The text after the bar keeps a fixed width so the bar does not jump.
  constexpr size_t kTailColumns = 48;
  const bool deep = s.deepTotal > 0;
  std::string tail = deep ? "  " + DeepCheckedText(s) + "   " + PicturesText(s.restored)
                          : "  " + PercentText(s) + "   " + PicturesText(s.restored) + "   " +
                                TimeLeftText(s);
  // Shorter tails are padded to 48 columns; a longer tail is not cut, so the line then grows.
  if (tail.size() < kTailColumns) tail.resize(kTailColumns, ' ');
  // The 2 is for the brackets. With width 80 the bar gets 80 - 2 - 48 = 30 columns; on narrow
  // terminals it is raised to 10, and the line then exceeds width.
  int barWidth = width - 2 - static_cast<int>(kTailColumns);
  if (barWidth < 10) barWidth = 10;
  const long double percent = deep ? PercentRead(s.deepChecked, s.deepTotal)
                                   : PercentRead(s.bytesRead, s.totalSize);
  // With 42 % and 30 columns this gives 12.6, truncated to 12 '#' and 18 '.'. Since percent is at
  // most 100, filled never exceeds barWidth.
  const int filled = static_cast<int>(percent * barWidth / 100);
  std::string bar = "[";
  bar.append(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(barWidth - filled), '.');
  bar += ']';
  return bar + tail;
}

std::string ProgressLineText(const TProgressState& s) {
  // The deep line leaves out bytes and time, because the second pass counts candidates, not bytes.
  if (s.deepTotal > 0) return DeepCheckedText(s) + " checked, " + PicturesText(s.restored);
  return PercentText(s) + " read (" + std::to_string(s.bytesRead) + " of " +
         std::to_string(s.totalSize) + " bytes), " + PicturesText(s.restored) + ", " +
         TimeLeftText(s);
}

}  // namespace bw
