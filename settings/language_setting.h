#pragma once
// The chosen language in the settings file: "Language" in section "main",
// the identifier of the table the window shows.
#include <string>
#include <string_view>

#include "settings/mem_ini_file.h"
#include "settings/settings_file.h"

namespace bw {

inline constexpr std::string_view kLanguageSection = "main";
inline constexpr std::string_view kLanguageKey = "Language";

// The stored value as written; empty when absent.
std::string LoadLanguageSetting(const TMemIniFile& ini);

// The stored value of the settings file at `path`, read and never written;
// empty when there is no such file or it cannot be read.
std::string StoredLanguageIn(const std::string& path);

// Stores the identifier and writes the file at once (a failed write is
// reported by the settings file, and the value stays in memory).
void SaveLanguageSetting(TSettingsFile& settings, std::string_view id);

}  // namespace bw
