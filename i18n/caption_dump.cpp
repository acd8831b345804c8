/*
 * Builds a dump's bytes from a flat list of entries. Entries are grouped into sections by name,
 * letter case aside, and keys within a section are merged the same way; both are found by linear
 * search over vectors, so first-seen order survives. Each value has its line breaks replaced by
 * the marker, and the result is the byte-order mark followed by each section's header, its lines
 * and an empty line.
 */
#include "i18n/caption_dump.h"

#include <algorithm>
#include <utility>

#include "common/same_text.h"

namespace bw {

namespace {

// CR LF, LF and a lone CR each count as one line break.
std::string MarkLineBreaks(const std::string& value) {
  std::string marked;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r') {
      // Skipping the LF that follows a CR makes "a\r\nb" give "a#13#b", one marker rather than
      // two.
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
      marked += "#13#";
    } else if (value[i] == '\n') {
      marked += "#13#";
    } else {
      marked += value[i];
    }
  }
  return marked;
}

struct TSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;
};

}  // namespace

std::string CaptionDumpBytes(const std::vector<TDumpEntry>& entries) {
  std::vector<TSection> sections;
  for (const TDumpEntry& entry : entries) {
    auto section = std::find_if(sections.begin(), sections.end(),
                                [&](const TSection& s) { return SameText(s.name, entry.section); });
    // A new section keeps the spelling of its first entry's name; later entries in other letter
    // case join it, and a repeated key keeps its first spelling too.
    if (section == sections.end()) section = sections.insert(sections.end(), {entry.section, {}});
    auto& lines = section->entries;
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const auto& kv) { return SameText(kv.first, entry.key); });
    if (line == lines.end())
      lines.emplace_back(entry.key, MarkLineBreaks(entry.value));
    else
      line->second = MarkLineBreaks(entry.value);
  }
  std::string bytes = "\xEF\xBB\xBF";
  for (const TSection& section : sections) {
    bytes += "[" + section.name + "]\r\n";
    for (const auto& [key, value] : section.entries) bytes += key + "=" + value + "\r\n";
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace bw
