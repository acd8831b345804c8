#pragma once
// Where every saved picture came from: one line per file for the report
// that --report writes, tab-separated.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/deep/segment_chain.h"
#include "engine/original_names.h"

namespace bw {

// DeepStandardStart: found by the deep pass, though it begins with the
// APP0/APP1 segment the standard scan looks for (inside a carve that ran on
// over it, for one).
enum class TFoundHow { Standard, WideStart, Rebuilt, DeepStandardStart };

// "standard", "wide start", "rebuilt", "standard start, deep".
const char* FoundHowName(TFoundHow how);

// One saved file, or one picture the deep pass looked at and gave up (no
// number, no path).
struct TReportEntry {
  int32_t number = 0;
  std::string path;  // relative to the output folder; empty for a picture given up
  TFoundHow how = TFoundHow::Standard;
  std::vector<TByteRange> pieces;  // offsets on the source, in picture order
  // ok, damaged, superseded by N, given up: <reason>
  std::string status = "ok";
  uint64_t start = 0;  // the picture's first byte on the source
  // What the directory residue says of the picture; none when the scan found
  // no directory structure to go by.
  std::optional<TOriginalNameInfo> original;
};

// The header line and one line per entry, each ending with '\n': path,
// found, pieces, status, start, then what the directory residue says: the
// original path, the entry's creation and modification times (UTC, ISO 8601),
// whether name and size agreed, and "differs" where an exFAT entry that says
// its file was contiguous disagrees with the carve. Tabs and line breaks in a
// path or a status become spaces, so every entry stays one line.
std::string FormatReport(const std::vector<TReportEntry>& entries);

}  // namespace bw
