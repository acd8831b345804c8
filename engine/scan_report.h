#pragma once
// Where every saved picture came from: one line per file for the report
// that --report writes, tab-separated.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/deep/segment_chain.h"
#include "engine/original_names.h"

namespace bw {

enum class TFoundHow { Standard, WideStart, Rebuilt };

// "standard", "wide start", "rebuilt".
const char* FoundHowName(TFoundHow how);

struct TReportEntry {
  int32_t number = 0;
  std::string path;  // relative to the output folder
  TFoundHow how = TFoundHow::Standard;
  std::vector<TByteRange> pieces;  // offsets on the source, in picture order
  std::string status = "ok";       // ok, damaged, superseded by N
  // What the directory residue says of the picture; none when the scan found
  // no directory structure to go by.
  std::optional<TOriginalNameInfo> original;
};

// The header line and one line per entry, each ending with '\n'. Tabs and
// line breaks in a path become spaces, so every entry stays one line. The
// last columns give the original path, the entry's creation and modification
// times (UTC, ISO 8601), whether name and size agreed, and "differs" where an
// exFAT entry that says its file was contiguous disagrees with the carve.
std::string FormatReport(const std::vector<TReportEntry>& entries);

}  // namespace bw
