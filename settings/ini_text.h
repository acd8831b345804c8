#pragma once
// The text form of an INI file: how lines are read into sections and entries,
// and how the whole content is written back.
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct TIniEntry {
  std::string key;
  std::string value;
  bool hasSeparator = true;  // false for a line without '=', written back as the key alone
};

struct TIniSection {
  std::string name;
  std::vector<TIniEntry> entries;
};

using TIniSections = std::vector<TIniSection>;

// Lines end at CR LF, CR or LF and are trimmed; empty lines, lines that begin
// with ';' and lines before the first section header are dropped. A section
// whose name occurs again (in any letter case) takes the later entries too.
TIniSections ParseIniText(std::string_view text);

// Every section header, its entries, and one empty line; lines end with CR LF.
std::string FormatIniText(const TIniSections& sections);

}  // namespace bw
