/*
 * Reads the identifier list from the resources, keeps those in the fixed offered string, and names
 * each one from its own table's [main] section.
 */
#include "i18n/language_list.h"

#include "common/same_text.h"
#include "common/trim.h"
#include "i18n/language_table.h"

namespace bw {

bool IsOfferedLanguage(std::string_view id) {
  if (id.empty() || id.find(',') != std::string_view::npos) return false;
  // Wrapping the id in commas matches only a whole item, so "GLISH" fails. The comma check above
  // is needed because ",ENGLISH,GERMAN," would otherwise match as well.
  return kOfferedLanguages.find("," + std::string(id) + ",") != std::string_view::npos;
}

std::vector<std::string> ReadLanguageIds(const ILanguageResources& resources) {
  std::vector<std::string> ids;
  const auto list = resources.Find(kLanguageListName);
  if (!list) return ids;
  const std::string_view text = *list;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string id = Trim(text.substr(pos, end - pos));
    if (!id.empty()) ids.push_back(std::move(id));
    // A CR LF pair leaves an empty piece between its two characters, which trimming and the empty
    // check drop.
    pos = end + 1;
  }
  return ids;
}

std::vector<TLanguageChoice> LoadLanguageList(const ILanguageResources& resources) {
  std::vector<TLanguageChoice> choices;
  for (std::string& id : ReadLanguageIds(resources)) {
    if (!IsOfferedLanguage(id)) continue;
    const auto bytes = resources.Find(id);
    std::string name = bytes ? ReadLanguageTable(*bytes).Value("main", "Name") : std::string();
    choices.push_back({std::move(id), std::move(name)});
  }
  return choices;
}

int FindLanguageIndex(const std::vector<TLanguageChoice>& choices, std::string_view id) {
  for (size_t i = 0; i < choices.size(); ++i)
    if (SameText(choices[i].id, id)) return static_cast<int>(i);
  return -1;
}

}  // namespace bw
