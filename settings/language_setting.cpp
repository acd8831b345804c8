/*
 * Reads and writes the chosen language identifier through the settings INI, and offers a read path
 * that never creates or changes a file.
 */
#include "settings/language_setting.h"

#include "settings/settings_file_error.h"

namespace bw {

std::string LoadLanguageSetting(const TMemIniFile& ini) {
  return ini.ReadString(kLanguageSection, kLanguageKey, "");
}

std::string StoredLanguageIn(const std::string& path) {
  // An empty path stands for no settings file.
  if (path.empty()) return {};
  try {
    return LoadLanguageSetting(TMemIniFile(path));
  } catch (const ESettingsFileError&) {
    return {};  // unreadable: as if nothing were stored
  }
}

void SaveLanguageSetting(TSettingsFile& settings, std::string_view id) {
  settings.Ini().WriteString(kLanguageSection, kLanguageKey, id);
  settings.Save();
}

}  // namespace bw
