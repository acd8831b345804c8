/*
 * Holds one constant row per language and answers lookups over it, either by exact identifier or
 * by a system locale string. Locale matching splits the string on '_' and '-' and rewrites the
 * parts in the spelling the rows use. It then tries the script form, the territory form and the
 * bare language in turn. Each form is scanned across every row, so the first row in table order
 * that lists it wins.
 */
#include "i18n/language_info.h"

#include <string>
#include <vector>

#include "common/ascii_case.h"

namespace bw {
namespace {

// Unused locale slots stay empty, and IdServing skips empty entries so that an empty form can
// never match one.
constexpr TLanguageInfo kLanguages[] = {
    {"AFRICAN", {"af"}, "", "af"},
    {"ALBANIAN", {"sq"}, "", "sq"},
    {"ARABIC", {"ar"}, "qtbase_ar.qm", "ar"},
    {"BANGLA", {"bn"}, "", "bn"},
    {"BELARUSIAN", {"be"}, "", "be"},
    {"BULGARIAN", {"bg"}, "qtbase_bg.qm", "bg"},
    {"CATALAN", {"ca"}, "qtbase_ca.qm", "ca"},
    {"CHINESE_SIMPLIFIED", {"zh_Hans", "zh"}, "qtbase_zh_CN.qm", "zh_CN"},
    {"CHINESE_TRADITIONAL", {"zh_Hant", "zh_TW", "zh_HK", "zh_MO"}, "qtbase_zh_TW.qm", "zh_TW"},
    {"CROATIAN", {"hr"}, "qtbase_hr.qm", "hr"},
    {"CZECH", {"cs"}, "qtbase_cs.qm", "cs"},
    {"DANISH", {"da"}, "qtbase_da.qm", "da"},
    {"DUTCH", {"nl"}, "qtbase_nl.qm", "nl"},
    {"ENGLISH", {"en"}, "qtbase_en.qm", "en"},
    {"ESTONIAN", {"et"}, "", "et"},
    {"FINNISH", {"fi"}, "qtbase_fi.qm", "fi"},
    {"FRENCH", {"fr"}, "qtbase_fr.qm", "fr"},
    {"GERMAN", {"de"}, "qtbase_de.qm", "de"},
    {"GREEK", {"el"}, "", "el"},
    {"GUJARATI", {"gu"}, "", "gu"},
    {"HEBREW", {"he", "iw"}, "qtbase_he.qm", "he"},
    {"HINDI", {"hi"}, "", "hi"},
    {"HUNGARIAN", {"hu"}, "qtbase_hu.qm", "hu"},
    {"ICELAND", {"is"}, "", "is"},
    {"INDONESIAN", {"id", "in"}, "", "id"},
    {"ITALIAN", {"it"}, "qtbase_it.qm", "it"},
    {"JAPANESE", {"ja"}, "qtbase_ja.qm", "ja"},
    {"KOREAN", {"ko"}, "qtbase_ko.qm", "ko"},
    {"LATVIAN", {"lv"}, "qtbase_lv.qm", "lv"},
    {"LITHUANIAN", {"lt"}, "", "lt"},
    {"MALAY", {"ms"}, "", "ms"},
    {"MALAYALAM", {"ml"}, "", "ml"},
    {"NORWAY_BOKMAL", {"nb", "no"}, "", "nb"},
    {"NORWAY_NYNORSK", {"nn"}, "qtbase_nn.qm", "nn"},
    {"PERSIAN", {"fa"}, "qtbase_fa.qm", "fa"},
    {"POLISH", {"pl"}, "qtbase_pl.qm", "pl"},
    {"PORTUGUESE_BRAZILIAN", {"pt_BR"}, "qtbase_pt_BR.qm", "pt_BR"},
    {"PORTUGUESE_PORTUGAL", {"pt"}, "", "pt"},
    {"PUNJABI", {"pa"}, "", "pa"},
    {"ROMANIAN", {"ro"}, "", "ro"},
    {"RUSSIAN", {"ru"}, "qtbase_ru.qm", "ru"},
    {"SERBIAN", {"sr"}, "", "sr@latin"},  // the table is in Latin letters
    {"SLOVAK", {"sk"}, "qtbase_sk.qm", "sk"},
    {"SLOVENIAN", {"sl"}, "", "sl"},
    {"SPANISH", {"es"}, "qtbase_es.qm", "es"},
    {"SWEDISH", {"sv"}, "", "sv"},
    {"TAGALOG", {"tl", "fil"}, "", "tl"},
    {"TAMIL", {"ta"}, "", "ta"},
    {"THAI", {"th"}, "", "th"},
    {"TURKISH", {"tr"}, "qtbase_tr.qm", "tr"},
    {"UKRAINIAN", {"uk"}, "qtbase_uk.qm", "uk"},
    {"URDU", {"ur"}, "", "ur"},
    {"UZBEK", {"uz"}, "", "uz@cyrillic"},  // the table is in Cyrillic letters
    {"VIETNAMESE", {"vi"}, "", "vi"},
};

bool AllLetters(std::string_view text) {
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  // Empty text counts as not all letters, so a locale that starts with a separator yields an empty
  // language and is rejected.
  return !text.empty();
}

bool AllDigits(std::string_view text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

// An exact, case-sensitive comparison, which is why LanguageIdForLocale rewrites the parts to the
// rows' spelling first.
std::string_view IdServing(std::string_view form) {
  for (const TLanguageInfo& info : kLanguages)
    for (const std::string_view served : info.locales)
      if (!served.empty() && served == form) return info.id;
  return {};
}

}  // namespace

std::span<const TLanguageInfo> LanguageInfos() { return kLanguages; }

const TLanguageInfo* FindLanguageInfo(std::string_view id) {
  for (const TLanguageInfo& info : kLanguages)
    if (info.id == id) return &info;
  return nullptr;
}

std::string_view LanguageIdForLocale(std::string_view locale) {
  std::vector<std::string> parts;
  for (size_t pos = 0; pos <= locale.size();) {
    const size_t end = locale.find_first_of("_-", pos);
    // With no separator left, npos as the length takes the rest; an empty locale still gives one
    // empty part, so parts.front() below always exists.
    parts.emplace_back(locale.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  const std::string language = LowerCaseAscii(parts.front());
  if (!AllLetters(language)) return {};

  // Written as the rows write them: "Hant", "TW".
  std::string script;
  std::string territory;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // Only a four-letter part seen before any script or territory counts as a script. It is
    // written with a leading capital, so "hant" becomes "Hant".
    if (part.size() == 4 && AllLetters(part) && script.empty() && territory.empty()) {
      script = LowerCaseAscii(part);
      script[0] = static_cast<char>(script[0] - 'a' + 'A');
    } else if ((part.size() == 2 && AllLetters(part)) || (part.size() == 3 && AllDigits(part))) {
      if (territory.empty()) territory = UpperCaseAscii(part);
    }
  }
  // Example: "zh-hant-hk" gives "zh", "Hant" and "HK"; "zh_Hant" matches CHINESE_TRADITIONAL
  // first. "es_419" has no row for "es_419", so "es" gives SPANISH.
  for (const std::string& form :
       {script.empty() ? std::string() : language + "_" + script,
        territory.empty() ? std::string() : language + "_" + territory, language})
    if (!form.empty())
      if (const std::string_view id = IdServing(form); !id.empty()) return id;
  return {};
}

}  // namespace bw
