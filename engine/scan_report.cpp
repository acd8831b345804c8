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
  }
  return "standard";
}

std::string FormatReport(const std::vector<TReportEntry>& entries) {
  std::string text = "path\tfound\tpieces\tstatus\n";
  for (const TReportEntry& e : entries) {
    std::string path = e.path;
    for (char& c : path)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    std::string pieces;
    for (const TByteRange& p : e.pieces) {
      if (!pieces.empty()) pieces += ',';
      pieces += std::to_string(p.offset) + ':' + std::to_string(p.length);
    }
    text += path + '\t' + FoundHowName(e.how) + '\t' + pieces + '\t' + e.status + '\n';
  }
  return text;
}

}  // namespace bw
