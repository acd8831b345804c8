/*
 * Turns INI text into an ordered list of sections and back. ParseIniText splits lines with
 * ForEachLine, puts entries under the latest header, and merges headers that repeat in any ASCII
 * case. FormatIniText writes the sections out again with CR LF endings.
 */
#include "settings/ini_text.h"

#include <unordered_map>

#include "common/trim.h"

namespace bw {
namespace {

// Lowers only ASCII A to Z, so "Main" and "MAIN" give the same map key; other bytes, UTF-8
// included, stay as they are.
std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Calls `take` with each line of the text, without its line break.
template <typename Take>
void ForEachLine(std::string_view text, Take take) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      take(text.substr(start));
      return;
    }
    take(text.substr(start, end - start));
    // A CR directly followed by LF is one break, and a lone CR or LF is one break, so "a\r\n\nb"
    // yields "a", "", "b".
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

TIniEntry ParseEntry(std::string_view line) {
  const size_t separator = line.find('=');
  // With no '=', the whole line is kept as the key, so FormatIniText writes it back unchanged.
  if (separator == std::string_view::npos) return {std::string(line), "", false};
  return {TrimRight(line.substr(0, separator)), TrimLeft(line.substr(separator + 1)), true};
}

}  // namespace

TIniSections ParseIniText(std::string_view text) {
  TIniSections sections;
  std::unordered_map<std::string, size_t> sectionByName;
  constexpr size_t kNoSection = static_cast<size_t>(-1);
  size_t current = kNoSection;  // an index: later sections move the vector's elements
  ForEachLine(text, [&](std::string_view rawLine) {
    const std::string line = Trim(rawLine);
    if (line.empty() || line.front() == ';') return;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
      // The first spelling of a name is the one kept: a later "[MAIN]" after "[Main]" only points
      // current back at the index of the first section.
      const auto [found, added] = sectionByName.try_emplace(FoldedName(name), sections.size());
      if (added) sections.push_back({std::move(name), {}});
      current = found->second;
      return;
    }
    if (current != kNoSection) sections[current].entries.push_back(ParseEntry(line));
  });
  return sections;
}

std::string FormatIniText(const TIniSections& sections) {
  std::string text;
  for (const TIniSection& section : sections) {
    text += "[" + section.name + "]\r\n";
    for (const TIniEntry& entry : section.entries) {
      text += entry.key;
      if (entry.hasSeparator) text += "=" + entry.value;
      text += "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace bw
