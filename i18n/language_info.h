#pragma once
// What the program knows about each language identifier beyond its table:
// which system locales it serves, the translation file of the window
// toolkit's own texts, and its key in the desktop entry. Every mapping
// between identifiers and locales reads this one table.
#include <array>
#include <span>
#include <string_view>

namespace bw {

struct TLanguageInfo {
  std::string_view id;
  // Locale forms it serves, most specific first: a language code ("de"), a
  // language with its territory ("pt_BR") or with its script ("zh_Hant").
  std::array<std::string_view, 4> locales;
  // The toolkit's own translation file, "qtbase_<code>.qm"; empty where the
  // system has none for this language.
  std::string_view toolkitTranslation;
  // The locale key of Comment[...] in the desktop entry.
  std::string_view desktopKey;
};

// One row per identifier of LANGUAGES, in that order.
std::span<const TLanguageInfo> LanguageInfos();

// The row of `id` (exact spelling); nullptr for an identifier the table lacks.
const TLanguageInfo* FindLanguageInfo(std::string_view id);

// The identifier that serves a locale written as language[_Script][_TERRITORY]
// (codeset and modifier already removed; '-' taken as '_'): the locale with
// its script, then with its territory, then the language alone, each matched
// against every row. Empty when no row serves it.
std::string_view LanguageIdForLocale(std::string_view locale);

}  // namespace bw
