// The system's language from the locale variables, and the table of what
// each identifier serves.
#include "i18n/system_language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/ascii_case.h"
#include "i18n/iso639_names.h"
#include "i18n/language_info.h"
#include "i18n/language_list.h"
#include "i18n/language_resources.h"

namespace bw {
namespace {

TEST(SystemLanguage, FollowsTheLocaleVariablesAsMessagesDo) {
  struct TCase {
    TLocaleEnvironment environment;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    const char* locale;
    const char* name;
    const char* id;
  };
  const TCase cases[] = {
      {{"", "", "", "de_DE.UTF-8"}, "de_DE", "German", "GERMAN"},
      {{"", "", "fr_FR.UTF-8", "de_DE.UTF-8"}, "fr_FR", "French", "FRENCH"},
      {{"", "it_IT", "fr_FR.UTF-8", "de_DE.UTF-8"}, "it_IT", "Italian", "ITALIAN"},
      {{"ja:de", "", "", "en_US.UTF-8"}, "ja", "Japanese", "JAPANESE"},
      {{"pt_BR:pt", "", "", "de_DE.UTF-8"}, "pt_BR", "Portuguese", "PORTUGUESE_BRAZILIAN"},
      // C and POSIX ignore LANGUAGE, whatever their codeset.
      {{"de", "", "", "C.UTF-8"}, "", "", ""},
      {{"de", "POSIX", "", "de_DE.UTF-8"}, "", "", ""},
      {{"de", "", "", ""}, "", "", ""},
      {{"", "", "", "C"}, "", "", ""},
      {{"", "", "", "sr_RS.UTF-8@latin"}, "sr_RS", "Serbian", "SERBIAN"},
      {{"", "", "", "ca_ES@valencia"}, "ca_ES", "Catalan", "CATALAN"},
      {{"", "", "", "el_GR.UTF-8"}, "el_GR", "Greek", "GREEK"},
      {{"", "", "", "bn_BD"}, "bn_BD", "Bangla", "BANGLA"},
      {{"", "", "", "es_MX.UTF-8"}, "es_MX", "Spanish", "SPANISH"},
      {{"", "", "", "pt_PT.UTF-8"}, "pt_PT", "Portuguese", "PORTUGUESE_PORTUGAL"},
      {{"", "", "", "pt"}, "pt", "Portuguese", "PORTUGUESE_PORTUGAL"},
      {{"", "", "", "zh_CN.UTF-8"}, "zh_CN", "Chinese", "CHINESE_SIMPLIFIED"},
      {{"", "", "", "zh_SG.UTF-8"}, "zh_SG", "Chinese", "CHINESE_SIMPLIFIED"},
      {{"", "", "", "zh_TW.UTF-8"}, "zh_TW", "Chinese", "CHINESE_TRADITIONAL"},
      {{"", "", "", "zh_HK.UTF-8"}, "zh_HK", "Chinese", "CHINESE_TRADITIONAL"},
      {{"", "", "", "zh_MO"}, "zh_MO", "Chinese", "CHINESE_TRADITIONAL"},
      {{"zh_Hant", "", "", "en_US.UTF-8"}, "zh_Hant", "Chinese", "CHINESE_TRADITIONAL"},
      {{"zh-Hans-TW", "", "", "en_US.UTF-8"}, "zh-Hans-TW", "Chinese", "CHINESE_SIMPLIFIED"},
      {{"", "", "", "nb_NO.UTF-8"}, "nb_NO", "Norwegian Bokm\xC3\xA5l", "NORWAY_BOKMAL"},
      {{"", "", "", "no_NO"}, "no_NO", "Norwegian", "NORWAY_BOKMAL"},
      {{"", "", "", "nn_NO.UTF-8"}, "nn_NO", "Norwegian Nynorsk", "NORWAY_NYNORSK"},
      {{"", "", "", "af_ZA.UTF-8"}, "af_ZA", "Afrikaans", "AFRICAN"},
      {{"", "", "", "is_IS.UTF-8"}, "is_IS", "Icelandic", "ICELAND"},
      {{"", "", "", "fil_PH.UTF-8"}, "fil_PH", "Filipino", "TAGALOG"},
      {{"", "", "", "tl_PH.UTF-8"}, "tl_PH", "Tagalog", "TAGALOG"},
      {{"", "", "", "he_IL.UTF-8"}, "he_IL", "Hebrew", "HEBREW"},
      // Languages without an identifier: the name in capitals, which no
      // table is called.
      {{"", "", "", "cy_GB.UTF-8"}, "cy_GB", "Welsh", "WELSH"},
      {{"", "", "", "xx_YY.UTF-8"}, "xx_YY", "", ""},
  };
  for (const TCase& c : cases) {
    const std::string what = c.environment.language + "|" + c.environment.lcAll + "|" +
                             c.environment.lcMessages + "|" + c.environment.lang;
    EXPECT_EQ(MessagesLocale(c.environment), c.locale) << what;
    EXPECT_EQ(GetSystemLanguageName(c.environment), c.name) << what;
    EXPECT_EQ(SystemLanguageId(c.environment), c.id) << what;
  }
}

TEST(LanguageInfo, OneRowPerIdentifierOfTheListInItsOrder) {
  std::vector<std::string> rows;
  for (const TLanguageInfo& info : LanguageInfos()) rows.emplace_back(info.id);
  EXPECT_EQ(rows, ReadLanguageIds(EmbeddedLanguageResources()));
}

TEST(LanguageInfo, LocalesAndDesktopKeysBelongToOneIdentifierEach) {
  std::set<std::string_view> locales, desktopKeys, files;
  for (const TLanguageInfo& info : LanguageInfos()) {
    SCOPED_TRACE(info.id);
    EXPECT_FALSE(info.locales[0].empty());
    for (const std::string_view locale : info.locales) {
      if (locale.empty()) continue;
      EXPECT_TRUE(locales.insert(locale).second) << locale;
      EXPECT_EQ(LanguageIdForLocale(locale), info.id) << locale;
    }
    EXPECT_TRUE(desktopKeys.insert(info.desktopKey).second) << info.desktopKey;
    // A key may name the script as a modifier ("sr@latin"), which the
    // system's locale loses before it is matched.
    EXPECT_EQ(LanguageIdForLocale(info.desktopKey.substr(0, info.desktopKey.find('@'))), info.id);
    if (!info.toolkitTranslation.empty()) {
      EXPECT_TRUE(files.insert(info.toolkitTranslation).second);
      EXPECT_TRUE(info.toolkitTranslation.starts_with("qtbase_") &&
                  info.toolkitTranslation.ends_with(".qm"));
    }
  }
}

// An identifier spelled like its language's English name needs no row of its
// own to be found; the others are the mended ones.
TEST(LanguageInfo, IdentifiersSpellTheEnglishNameExceptTheMendedOnes) {
  const std::set<std::string_view> mended = {
      "AFRICAN",       "CHINESE_SIMPLIFIED", "CHINESE_TRADITIONAL",  "ICELAND",
      "NORWAY_BOKMAL", "NORWAY_NYNORSK",     "PORTUGUESE_BRAZILIAN", "PORTUGUESE_PORTUGAL"};
  for (const TLanguageInfo& info : LanguageInfos()) {
    const std::string_view code = info.locales[0];
    const std::string name(Iso639EnglishName(code.substr(0, code.find('_'))));
    EXPECT_FALSE(name.empty()) << info.id;
    if (!mended.count(info.id)) {
      EXPECT_EQ(UpperCaseAscii(name), info.id);
    }
  }
}

// The toolkit's translations that the system holds: each that serves one of
// the languages is named by that language's row, and each row's file exists.
TEST(LanguageInfo, ToolkitTranslationsAreTheSystemsOwn) {
  const std::filesystem::path folder = "/usr/share/qt6/translations";
  if (!std::filesystem::exists(folder / "qtbase_de.qm"))
    GTEST_SKIP() << "the toolkit's translations are not installed";
  for (const TLanguageInfo& info : LanguageInfos())
    if (!info.toolkitTranslation.empty()) {
      EXPECT_TRUE(std::filesystem::exists(folder / info.toolkitTranslation))
          << info.toolkitTranslation;
    }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with("qtbase_") || !file.ends_with(".qm")) continue;
    const std::string code = file.substr(7, file.size() - 7 - 3);
    const std::string_view id = LanguageIdForLocale(code);
    if (id.empty()) continue;  // a language the program has no table for
    EXPECT_EQ(FindLanguageInfo(id)->toolkitTranslation, file) << id;
  }
}

}  // namespace
}  // namespace bw
