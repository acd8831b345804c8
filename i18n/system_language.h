#pragma once
// The language of the user's locale, as the environment tells it.
#include <string>

namespace bw {

// The variables that choose the language of messages. Tests fill it
// themselves; the program takes the process's own.
struct TLocaleEnvironment {
  std::string language;    // LANGUAGE: a list of locales joined by ':'
  std::string lcAll;       // LC_ALL
  std::string lcMessages;  // LC_MESSAGES
  std::string lang;        // LANG
};

TLocaleEnvironment ProcessLocaleEnvironment();

// The locale messages follow, without ".codeset" and "@modifier": the first
// set one of LC_ALL, LC_MESSAGES and LANG, except that the first entry of
// LANGUAGE wins over it unless that locale is C or POSIX (which ignore
// LANGUAGE). Empty for C, POSIX or nothing set.
std::string MessagesLocale(const TLocaleEnvironment& environment);

// The English name of the locale's language ("de_DE.UTF-8" -> "German"),
// spelled as the language identifiers spell it ("Greek", "Bangla"). Empty
// when no locale is set or its language is unknown.
std::string GetSystemLanguageName(const TLocaleEnvironment& environment);

// The language identifier a first start takes from the locale: the one that
// serves it ("pt_BR" -> "PORTUGUESE_BRAZILIAN", "nb_NO" -> "NORWAY_BOKMAL"),
// else the English name in capitals, which names no table.
std::string SystemLanguageId(const TLocaleEnvironment& environment);

}  // namespace bw
