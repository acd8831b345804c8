#pragma once
// Which languages exist for the program and which the picker offers.
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language_resources.h"

namespace bw {

// The offered identifiers, each between commas. ARABIC, HEBREW and PERSIAN
// have tables but are not offered.
inline constexpr std::string_view kOfferedLanguages =
    ",ENGLISH,GERMAN,ITALIAN,PORTUGUESE_BRAZILIAN,PORTUGUESE_PORTUGAL,JAPANESE,CHINESE_SIMPLIFIED,"
    "BULGARIAN,FRENCH,DUTCH,RUSSIAN,SWEDISH,SPANISH,NORWAY_BOKMAL,NORWAY_NYNORSK,FINNISH,DANISH,"
    "TURKISH,KOREAN,MALAY,AFRICAN,CATALAN,HINDI,PUNJABI,GUJARATI,MALAYALAM,TAGALOG,TAMIL,"
    "SLOVENIAN,GREEK,ESTONIAN,CZECH,SLOVAK,LITHUANIAN,LATVIAN,CROATIAN,HUNGARIAN,POLISH,ROMANIAN,"
    "BELARUSIAN,SERBIAN,THAI,ALBANIAN,UKRAINIAN,INDONESIAN,VIETNAMESE,UZBEK,URDU,BANGLA,ICELAND,"
    "CHINESE_TRADITIONAL,";

// Whether `id` (exact spelling) is one whole item of the offered list.
bool IsOfferedLanguage(std::string_view id);

// The identifiers of LANGUAGES in stored order (lines trimmed, empty ones
// skipped); empty when the list is missing.
std::vector<std::string> ReadLanguageIds(const ILanguageResources& resources);

struct TLanguageChoice {
  std::string id;
  std::string name;  // "Name" of the table's [main]; empty when absent
};

// The picker's items in the order of LANGUAGES: every offered identifier,
// named by its table (an empty name when the table has none).
std::vector<TLanguageChoice> LoadLanguageList(const ILanguageResources& resources);

// The index of `id` among the choices, letter case aside; -1 when absent.
int FindLanguageIndex(const std::vector<TLanguageChoice>& choices, std::string_view id);

}  // namespace bw
