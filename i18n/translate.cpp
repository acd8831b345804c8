#include "i18n/translate.h"

#include <mutex>
#include <shared_mutex>

#include "common/same_text.h"

namespace bw {
namespace {

std::shared_mutex tableLock;
std::vector<std::string> stringsTable;

}  // namespace

std::optional<std::string_view> FindTableValue(const std::vector<std::string>& lines,
                                               std::string_view key) {
  for (const std::string& line : lines) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view view(line);
    // Keys are the program's English messages: ASCII letters fold, other
    // bytes match exactly.
    if (SameText(view.substr(0, equals), key)) return view.substr(equals + 1);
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
