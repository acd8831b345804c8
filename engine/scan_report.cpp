/*
 * Writes the saved files' entries as tab-separated text: one header row, then one row per entry.
 * OneLine flattens free text so that each entry stays on one line and its columns stay aligned.
 */
#include "engine/scan_report.h"

#include <ctime>

namespace bw {

const char* FoundHowName(TFoundHow how) {
  switch (how) {
    case TFoundHow::Standard:
      return "standard";
    case TFoundHow::WideStart:
      return "wide start";
    case TFoundHow::Rebuilt:
      return "rebuilt";
    case TFoundHow::DeepStandardStart:
      return "standard start, deep";
  }
  // Reached only for a value outside the listed enumerators.
  return "standard";
}

namespace {

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string UtcText(int64_t seconds) {
  if (seconds == kUnknownTime) return {};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r fails when the seconds don't fit a calendar year; the column is then left empty, like
  // an unknown time.
  if (gmtime_r(&t, &tm) == nullptr) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string OriginalColumns(const std::optional<TOriginalNameInfo>& original) {
  // Five fields, with "no directory structure" in the fourth, so the row has as many columns as a
  // filled one.
  if (!original) return "\t\t\tno directory structure\t";
  return OneLine(original->originalPath) + '\t' + UtcText(original->created) + '\t' +
         UtcText(original->modified) + '\t' + NameOutcomeText(original->outcome) + '\t' +
         (original->contiguousDisagrees ? "differs" : "");
}

}  // namespace

std::string FormatReport(const std::vector<TReportEntry>& entries) {
  std::string text =
      "path\tfound\tpieces\tstatus\tstart\toriginal path\tentry created\tentry "
      "modified\tname and size\tcontiguous\n";
  for (const TReportEntry& e : entries) {
    std::string pieces;
    for (const TByteRange& p : e.pieces) {
      if (!pieces.empty()) pieces += ',';
      // Offset:length pairs joined by commas, for example "512:4096,8192:1024".
      pieces += std::to_string(p.offset) + ':' + std::to_string(p.length);
    }
    text += OneLine(e.path) + '\t' + FoundHowName(e.how) + '\t' + pieces + '\t' +
            OneLine(e.status) + '\t' + std::to_string(e.start) + '\t' +
            (e.number == 0 ? std::string("\t\t\t\t") : OriginalColumns(e.original)) + '\n';
  }
  return text;
}

}  // namespace bw
