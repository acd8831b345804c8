#include "i18n/translate.h"

#include <mutex>
#include <shared_mutex>

namespace bw {
namespace {

std::shared_mutex tableLock;
std::vector<std::string> stringsTable;

// Keys are the program's English messages, so folding the ASCII letters is
// the whole of the case rule; other bytes must match exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

}  // namespace

std::optional<std::string_view> FindTableValue(const std::vector<std::string>& lines,
                                               std::string_view key) {
  for (const std::string& line : lines) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view view(line);
    if (EqualIgnoringCase(view.substr(0, equals), key)) return view.substr(equals + 1);
  }
  return std::nullopt;
}

std::string Translate(std::string_view text) {
  if (text.empty()) return {};  // also when a line starts with '='
  std::shared_lock lock(tableLock);
  if (const auto value = FindTableValue(stringsTable, text)) return std::string(*value);
  return std::string(text);
}

void SetStringsTable(std::vector<std::string> lines) {
  std::unique_lock lock(tableLock);
  stringsTable = std::move(lines);
}

}  // namespace bw
