/*
 * Renders a TScanSummary as the indented text block a front end prints at a scan's end. The block
 * holds the translated ending and any failure text, then the counters and up to
 * kListedUnreadableRanges unreadable ranges with a count of the rest. The deep-pass counters
 * appear only when that pass ran, and time and speed come last. Line sets every label in a fixed
 * column so the values line up.
 */
#include "engine/scan_summary.h"

#include <algorithm>
#include <cstdio>

#include "i18n/translate.h"

namespace bw {
namespace {

std::string EndingText(TScanEnding ending) {
  switch (ending) {
    case TScanEnding::Completed:
      return Translate("Recovery completed");
    case TScanEnding::Aborted:
      return Translate("Operation aborted.");
    case TScanEnding::Failed:
      return Translate("Recovery failed");
    case TScanEnding::NotRun:
      break;
  }
  // NotRun, and any value outside the enum, falls through to this text, which is not passed to
  // Translate.
  return "Not started";
}

std::string Line(const char* label, const std::string& value) {
  char buffer[64];
  // The label is left-aligned in a 24-column field after two spaces, so every value starts at
  // column 26; a longer label is not cut but pushes its value right.
  std::snprintf(buffer, sizeof buffer, "  %-24s", label);
  return buffer + value + "\n";
}

std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string UnreadableRangeText(const TUnreadableRange& r) {
  // Both ends are inclusive: {512, 1024} gives "512-1535 (1024 bytes)".
  return std::to_string(r.offset) + "-" + std::to_string(r.offset + r.length - 1) + " (" +
         std::to_string(r.length) + " bytes)";
}

double MegabytesPerSecond(uint64_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0;
}

std::string FormatSummary(const TScanSummary& s) {
  std::string text = EndingText(s.ending) + "\n";
  if (!s.failure.empty()) {
    std::string failure = s.failure;
    // Each line break gains a two-space indent; the search resumes 3 past it so the inserted "\n
    // " is not found again.
    for (size_t at = failure.find('\n'); at != std::string::npos; at = failure.find('\n', at + 3))
      failure.replace(at, 1, "\n  ");
    text += "  " + failure + "\n";
  }
  text += Line("pictures saved:", std::to_string(s.picturesSaved));
  text += Line("left out by the filter:", std::to_string(s.leftOutByFilter));
  text += Line("metadata unreadable:", std::to_string(s.metadataUnreadable));
  text += Line("bytes read:", std::to_string(s.bytesRead) + " of " + std::to_string(s.volumeSize));
  text += Line("unreadable byte ranges:", std::to_string(s.unreadable.size()));
  const size_t listed = std::min(s.unreadable.size(), kListedUnreadableRanges);
  for (size_t i = 0; i < listed; ++i) {
    text += "    " + UnreadableRangeText(s.unreadable[i]) + "\n";
  }
  if (s.unreadable.size() > listed)
    text += "    ... and " + std::to_string(s.unreadable.size() - listed) + " more\n";
  if (s.deep) {
    text += Line("wide-start pictures:", std::to_string(s.wideStartPictures));
    text += Line("pictures rebuilt:", std::to_string(s.picturesRebuilt));
    text += Line("pictures given up:", std::to_string(s.picturesGivenUp));
    text += Line("given up at a limit:", std::to_string(s.givenUpAtLimit));
    text += Line("film frames skipped:", std::to_string(s.filmFramesSkipped));
    if (!s.rebuildSkipped.empty()) text += Line("rebuilding skipped:", s.rebuildSkipped);
  }
  text += Line("seconds:", Format("%.2f", s.seconds));
  text += Line("speed:", Format("%.1f MB/s", MegabytesPerSecond(s.bytesRead, s.seconds)));
  return text;
}

}  // namespace bw
