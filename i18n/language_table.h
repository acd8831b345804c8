#pragma once
// A language table read into its sections. Each section keeps its entries in
// stored order as lines "key=value" (a line that had no '=' stays the key
// alone, so no lookup matches it), the form the translation lookup and the
// caption and hint lookups take.
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct TTableSection {
  std::string name;  // as first written
  std::vector<std::string> lines;
};

struct TLanguageTable {
  std::vector<TTableSection> sections;  // in the order they first appear

  // The section of that name in any letter case; nullptr when absent.
  const TTableSection* Section(std::string_view name) const;
  // Its lines; empty when the section is absent.
  std::vector<std::string> Lines(std::string_view section) const;
  // The value of the first entry of `key` (any case) in `section`; "" when absent.
  std::string Value(std::string_view section, std::string_view key) const;
};

// The text of a table's bytes: UTF-8 after a UTF-8 byte-order mark (which is
// dropped), else Windows-1252.
std::string DecodeTableText(std::string_view bytes);

// Reads the decoded text line by line (CR LF, LF or CR end a line):
// - every line is trimmed; empty lines and lines that begin with ';' are skipped;
// - "[name]" opens the section `name` (trimmed); a name met again, in any
//   letter case, continues that section;
// - lines ahead of the first header are dropped;
// - any other line is split at its first '=': the key without trailing
//   blanks, the value without leading blanks.
TLanguageTable ParseLanguageTable(std::string_view text);

// DecodeTableText, then ParseLanguageTable.
TLanguageTable ReadLanguageTable(std::string_view bytes);

// A caption or hint as shown: every "#13#" (exactly so written) becomes `lineBreak`.
std::string ExpandLineBreaks(std::string_view value, std::string_view lineBreak = "\r\n");

}  // namespace bw
