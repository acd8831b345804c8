#pragma once
// dump.ini, a developer's record of the captions and hints a window shows,
// written in the stored form of a language table so that it can be read
// back as one: UTF-8 with a byte-order mark, CR LF, one empty line after
// each section, and every line break of a text written as "#13#".
#include <string>
#include <vector>

namespace bw {

struct TDumpEntry {
  std::string section;
  std::string key;
  std::string value;  // as shown, line breaks included
};

// Sections in the order of their first entry, keys likewise; a later entry
// of the same key (letter case aside) replaces the value in its place, as
// an INI file written key by key keeps it.
std::string CaptionDumpBytes(const std::vector<TDumpEntry>& entries);

}  // namespace bw
