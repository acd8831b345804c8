#include "engine/scan_report.h"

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
  return "standard";
}

std::string FormatReport(const std::vector<TReportEntry>& entries) {
  std::string text = "path\tfound\tpieces\tstatus\tstart\n";
  auto oneLine = [](std::string s) {
    for (char& c : s)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
  };
  for (const TReportEntry& e : entries) {
    const std::string path = oneLine(e.path);
    std::string pieces;
    for (const TByteRange& p : e.pieces) {
      if (!pieces.empty()) pieces += ',';
      pieces += std::to_string(p.offset) + ':' + std::to_string(p.length);
    }
    text += path + '\t' + FoundHowName(e.how) + '\t' + pieces + '\t' + oneLine(e.status) + '\t' +
            std::to_string(e.start) + '\n';
  }
  return text;
}

}  // namespace bw
