#include "settings/language_setting.h"

namespace bw {

std::string LoadLanguageSetting(const TMemIniFile& ini) {
  return ini.ReadString(kLanguageSection, kLanguageKey, "");
}

void SaveLanguageSetting(TSettingsFile& settings, std::string_view id) {
  settings.Ini().WriteString(kLanguageSection, kLanguageKey, id);
  settings.Save();
}

}  // namespace bw
