/*
 * Reads a language table written in INI form. The bytes are decoded to UTF-8: a byte-order mark is
 * stripped, otherwise Cp1252ToUtf8 converts them. The text is split into lines and gathered into
 * named sections of normalised "key=value" lines. Lookups find a section by name, letter case
 * aside, and a value through FindTableValue.
 */
#include "i18n/language_table.h"

#include "common/cp1252.h"
#include "common/same_text.h"
#include "common/trim.h"
#include "i18n/translate.h"

namespace bw {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The entry as the lookups take it: "key=value", or the key alone when the
// line had no '='.
std::string EntryLine(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::string(line);
  // Spaces around the first '=' are dropped, so "Name = Deutsch" becomes "Name=Deutsch"; any later
  // '=' stays in the value.
  return TrimRight(line.substr(0, equals)) + "=" + TrimLeft(line.substr(equals + 1));
}

}  // namespace

const TTableSection* TLanguageTable::Section(std::string_view name) const {
  for (const TTableSection& section : sections)
    if (SameText(section.name, name)) return &section;
  return nullptr;
}

std::vector<std::string> TLanguageTable::Lines(std::string_view section) const {
  const TTableSection* found = Section(section);
  return found ? found->lines : std::vector<std::string>{};
}

std::string TLanguageTable::Value(std::string_view section, std::string_view key) const {
  const TTableSection* found = Section(section);
  if (found == nullptr) return {};
  const auto value = FindTableValue(found->lines, key);
  return value ? std::string(*value) : std::string();
}

std::string DecodeTableText(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return std::string(bytes.substr(kUtf8Mark.size()));
  return Cp1252ToUtf8(bytes);
}

TLanguageTable ParseLanguageTable(std::string_view text) {
  TLanguageTable table;
  constexpr size_t kNoSection = static_cast<size_t>(-1);
  size_t current = kNoSection;  // an index: the vector grows under it
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find_first_of("\r\n", pos);
    const std::string line =
        Trim(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) {
      pos = text.size();
    } else {
      pos = end + 1;
      // A CR LF pair ends a single line, and a lone CR or LF also ends one.
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }

    // Blank lines and lines starting with ';' are skipped before the header test.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      const std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
      current = kNoSection;
      // A repeated header, in any letter case, reopens the earlier section, so its lines are
      // appended there instead of forming a second section.
      for (size_t i = 0; i < table.sections.size() && current == kNoSection; ++i)
        if (SameText(table.sections[i].name, name)) current = i;
      if (current == kNoSection) {
        current = table.sections.size();
        table.sections.push_back({name, {}});
      }
      continue;
    }
    // Lines before the first header belong to no section and are dropped.
    if (current != kNoSection) table.sections[current].lines.push_back(EntryLine(line));
  }
  return table;
}

TLanguageTable ReadLanguageTable(std::string_view bytes) {
  return ParseLanguageTable(DecodeTableText(bytes));
}

std::string ExpandLineBreaks(std::string_view value, std::string_view lineBreak) {
  constexpr std::string_view kMarker = "#13#";
  std::string text;
  size_t pos = 0;
  // Each "#13#" becomes lineBreak, so "a#13#b" with " " gives "a b"; the text after the last
  // marker is appended after the loop.
  for (size_t found; (found = value.find(kMarker, pos)) != std::string_view::npos;
       pos = found + kMarker.size()) {
    text.append(value.substr(pos, found - pos));
    text.append(lineBreak);
  }
  text.append(value.substr(pos));
  return text;
}

}  // namespace bw
