/*
 * Reads the locale variables from the environment and derives the messages locale, its English
 * language name and a language identifier from them. MessagesLocale does the common step for both
 * lookups: it takes the first non-empty of LC_ALL, LC_MESSAGES and LANG, cuts off codeset and
 * modifier, and lets the first LANGUAGE entry override the result. GetSystemLanguageName and
 * SystemLanguageId both start from its result.
 */
#include "i18n/system_language.h"

#include <cstdlib>
#include <string_view>

#include "common/ascii_case.h"
#include "i18n/iso639_names.h"
#include "i18n/language_info.h"

namespace bw {
namespace {

// An unset variable gives "", so MessagesLocale treats a variable set to empty the same as one not
// set at all.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// "de_DE.UTF-8@euro" -> "de_DE".
std::string WithoutCodesetAndModifier(std::string_view locale) {
  // With neither '.' nor '@' present, find_first_of gives npos and the whole locale is kept.
  return std::string(locale.substr(0, locale.find_first_of(".@")));
}

bool IsPlainCLocale(std::string_view locale) {
  return locale.empty() || locale == "C" || locale == "POSIX";
}

std::string LanguageCode(std::string_view locale) {
  // "pt_BR" gives "pt" and "zh-Hans" gives "zh"; a locale without a separator is lower-cased
  // whole.
  return LowerCaseAscii(locale.substr(0, locale.find_first_of("_-")));
}

}  // namespace

TLocaleEnvironment ProcessLocaleEnvironment() {
  return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

std::string MessagesLocale(const TLocaleEnvironment& environment) {
  std::string locale;
  for (const std::string* value : {&environment.lcAll, &environment.lcMessages, &environment.lang})
    if (!value->empty()) {
      // The first non-empty variable decides, even when it reduces to C: "C.UTF-8" becomes "C",
      // and the function then returns empty.
      locale = WithoutCodesetAndModifier(*value);
      break;
    }
  if (IsPlainCLocale(locale)) return {};
  const std::string_view list = environment.language;
  // "fr_FR.UTF-8:de" gives "fr_FR". An empty LANGUAGE gives "", which counts as plain C, so the
  // function falls back to the locale.
  const std::string first = WithoutCodesetAndModifier(list.substr(0, list.find(':')));
  if (!IsPlainCLocale(first)) return first;
  return locale;
}

std::string GetSystemLanguageName(const TLocaleEnvironment& environment) {
  return std::string(Iso639EnglishName(LanguageCode(MessagesLocale(environment))));
}

std::string SystemLanguageId(const TLocaleEnvironment& environment) {
  const std::string locale = MessagesLocale(environment);
  if (const std::string_view id = LanguageIdForLocale(locale); !id.empty()) return std::string(id);
  // Used when no identifier serves the locale, for example when the locale has no known language.
  return UpperCaseAscii(GetSystemLanguageName(environment));
}

}  // namespace bw
