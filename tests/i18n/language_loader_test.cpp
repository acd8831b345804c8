// The picker's list and the loader's choice of language, over a fake
// LANGUAGES and fake tables so that they hold whichever tables ship; and the
// choice stored back in a settings file.
#include "i18n/language_loader.h"

#include <gtest/gtest.h>

#include "settings/language_setting.h"
#include "support/fake_language_resources.h"
#include "support/temp_folder.h"

namespace bw {
namespace {

using test::FakeTable;

// The fake LANGUAGES list holds seven identifiers, each with a fake table. choices_ is what
// LoadLanguageList makes of them once, at construction, and the choice tests pass it on to
// ChooseLanguage.
class LanguageLoader : public ::testing::Test {
 protected:
  LanguageLoader() {
    // ARABIC has a table but is not offered; KLINGON is shipped but not
    // offered.
    resources_.files["LANGUAGES"] =
        "ARABIC\r\nENGLISH\r\nGERMAN\r\nKLINGON\r\nNORWAY_BOKMAL\r\n"
        "PORTUGUESE_BRAZILIAN\r\nPORTUGUESE_PORTUGAL\r\n";
    resources_.files["ARABIC"] = FakeTable("Arabic");
    resources_.files["ENGLISH"] = FakeTable("English", "Cancel=Cancel\r\n");
    // The second argument lands in [strings] and the third in [captions]. "Label6" has no '=' and
    // stays a line of its own.
    resources_.files["GERMAN"] =
        FakeTable("Deutsch", "Cancel=Abbrechen\r\n", "btnRecover=Bilder retten\r\nLabel6\r\n");
    resources_.files["KLINGON"] = FakeTable("tlhIngan Hol");
    resources_.files["NORWAY_BOKMAL"] = FakeTable("Norge Bokm\xC3\xA5l");
    resources_.files["PORTUGUESE_BRAZILIAN"] = FakeTable("Portugu\xC3\xAAs do Brasil");
    resources_.files["PORTUGUESE_PORTUGAL"] = FakeTable("Portugu\xC3\xAAs");
    // Built only once here, so a test that edits resources_ afterwards calls LoadLanguageList
    // again when the list must reflect the edit.
    choices_ = LoadLanguageList(resources_);
  }

  // Fills only the last of the four locale fields; the cases below need no others.
  static TLocaleEnvironment Lang(const char* lang) { return {"", "", "", lang}; }

  test::TFakeLanguageResources resources_;
  std::vector<TLanguageChoice> choices_;
};

// The offered identifiers come in the order of LANGUAGES, without ARABIC and KLINGON even though
// both have tables. Each name is taken from the table's [main] Name.
TEST_F(LanguageLoader, ListsOfferedTablesInTheOrderOfTheList) {
  std::vector<std::string> ids, names;
  for (const TLanguageChoice& choice : choices_) {
    ids.push_back(choice.id);
    names.push_back(choice.name);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"ENGLISH", "GERMAN", "NORWAY_BOKMAL",
                                           "PORTUGUESE_BRAZILIAN", "PORTUGUESE_PORTUGAL"}));
  EXPECT_EQ(names[1], "Deutsch");
}

// A table without a [main] Name still keeps its place in the list, at index 1 after ENGLISH, with
// an empty name.
TEST_F(LanguageLoader, TableWithoutNameGivesAnEmptyItem) {
  resources_.files["GERMAN"] = "\xEF\xBB\xBF[captions]\r\nLabel5=Status:\r\n";
  EXPECT_EQ(LoadLanguageList(resources_)[1].name, "");
}

// This is checked against the program's own offered list, not resources_, so CHINESE_TRADITIONAL
// counts although the fake ships no such table. The match is case-sensitive and covers whole
// identifiers only.
TEST_F(LanguageLoader, OfferedListMatchesWholeIdentifiersOnly) {
  EXPECT_TRUE(IsOfferedLanguage("GERMAN"));
  EXPECT_TRUE(IsOfferedLanguage("CHINESE_TRADITIONAL"));
  EXPECT_FALSE(IsOfferedLanguage("ARABIC"));
  EXPECT_FALSE(IsOfferedLanguage("MAN"));  // a piece of GERMAN
  EXPECT_FALSE(IsOfferedLanguage("GERMAN,ITALIAN"));
  EXPECT_FALSE(IsOfferedLanguage(""));
  EXPECT_FALSE(IsOfferedLanguage("german"));
}

// The order of preference is requested, then stored, then the system locale, then ENGLISH. A level
// is passed over when its language is not offered or has no table, and reason names the level that
// won.
TEST_F(LanguageLoader, ChoosesTheStoredThenTheSystemsThenEnglish) {
  struct TCase {
    const char* what;
    const char* stored;
    TLocaleEnvironment locale;
    const char* chosen;
    TLanguageReason reason;
    const char* requested = "";
  };
  using enum TLanguageReason;
  // ARABIC stored under an Arabic locale falls through both levels, since ARABIC is not offered,
  // and ends at ENGLISH with Default. pt_BR and pt_PT pick different tables, while nb_NO and no_NO
  // both pick NORWAY_BOKMAL.
  const TCase cases[] = {
      {"stored in small letters", "german", Lang("fr_FR.UTF-8"), "GERMAN", Stored},
      {"stored wins over the system", "NORWAY_BOKMAL", Lang("de_DE.UTF-8"), "NORWAY_BOKMAL",
       Stored},
      {"stored ARABIC, German system", "ARABIC", Lang("de_DE.UTF-8"), "GERMAN", System},
      {"stored ARABIC, Arabic system", "ARABIC", Lang("ar_EG.UTF-8"), "ENGLISH", Default},
      {"stored but not offered", "KLINGON", Lang("C"), "ENGLISH", Default},
      {"nothing stored, German system", "", Lang("de_DE.UTF-8"), "GERMAN", System},
      {"nothing stored, Brazilian system", "", Lang("pt_BR.UTF-8"), "PORTUGUESE_BRAZILIAN", System},
      {"nothing stored, Portuguese system", "", Lang("pt_PT.UTF-8"), "PORTUGUESE_PORTUGAL", System},
      {"nothing stored, Norwegian system", "", Lang("nb_NO.UTF-8"), "NORWAY_BOKMAL", System},
      {"nothing stored, Norwegian (no) system", "", Lang("no_NO"), "NORWAY_BOKMAL", System},
      {"nothing stored, Nynorsk system: no table, no fallback", "", Lang("nn_NO.UTF-8"), "ENGLISH",
       Default},
      {"nothing stored, Dutch system: not in the list", "", Lang("nl_NL.UTF-8"), "ENGLISH",
       Default},
      {"nothing stored, unknown system", "", Lang("xx_YY.UTF-8"), "ENGLISH", Default},
      {"nothing stored, no locale", "", Lang(""), "ENGLISH", Default},
      {"stored blanks", "  ", Lang(""), "ENGLISH", Default},
      {"requested wins over the stored", "GERMAN", Lang(""), "NORWAY_BOKMAL", Requested,
       "norway_bokmal"},
      {"a request not offered counts as none", "GERMAN", Lang(""), "GERMAN", Stored, "ARABIC"},
  };
  for (const TCase& c : cases) {
    const TLoadedLanguage loaded =
        ChooseLanguage({c.requested, c.stored, c.locale}, choices_, resources_);
    EXPECT_EQ(loaded.id, c.chosen) << c.what;
    EXPECT_EQ(loaded.reason, c.reason) << c.what;
    // choiceIndex must be the chosen identifier's position in choices_, which is 1 for GERMAN.
    EXPECT_EQ(loaded.choiceIndex, FindLanguageIndex(choices_, c.chosen)) << c.what;
  }
}

TEST_F(LanguageLoader, ReadsTheTablesSectionsInStoredOrder) {
  // The fields of the first argument are requested, stored and locale, in that order. The result
  // carries the table's Name, its Scale, and each section's lines in file order, bare keys
  // included.
  const TLoadedLanguage german = ChooseLanguage({"", "GERMAN", Lang("")}, choices_, resources_);
  EXPECT_EQ(german.choiceIndex, 1);
  EXPECT_EQ(german.name, "Deutsch");
  EXPECT_EQ(german.scale, "doNotScale");  // absent
  EXPECT_EQ(german.strings, std::vector<std::string>{"Cancel=Abbrechen"});
  EXPECT_EQ(german.captions, (std::vector<std::string>{"btnRecover=Bilder retten", "Label6"}));
  EXPECT_TRUE(german.hints.empty());

  // A table holding only [main] loads with all three line lists empty.
  resources_.files["GERMAN"] = "\xEF\xBB\xBF[main]\r\nScale=doScale\r\n";
  const TLoadedLanguage bare = LoadLanguageTable(resources_, "GERMAN");
  EXPECT_EQ(bare.scale, "doScale");
  EXPECT_TRUE(bare.strings.empty() && bare.captions.empty() && bare.hints.empty());
}

// Loading a table that has no file throws. So does any choice once ENGLISH, the last fallback, is
// gone, even with nothing requested or stored.
TEST_F(LanguageLoader, MissingTableIsAnError) {
  EXPECT_THROW(LoadLanguageTable(resources_, "DUTCH"), std::runtime_error);
  resources_.files.erase("ENGLISH");
  EXPECT_THROW(ChooseLanguage({}, LoadLanguageList(resources_), resources_), std::runtime_error);
}

// What the window does at each load: read the stored value, resolve, store
// the language shown.
TEST_F(LanguageLoader, StoresTheLanguageShownBackIntoTheSettingsFile) {
  test::TTempFolder folder;
  const std::string path = folder / "settings.ini";
  struct TCase {
    const char* fileText;  // nullptr: no file
    TLocaleEnvironment locale;
    const char* stored;
  };
  // Each case gives the file before the load (or none), the locale, and the Language the file must
  // hold afterwards. A stored ARABIC gives way to the system's language, or to ENGLISH when the
  // system is Arabic too.
  const TCase cases[] = {
      {"[main]\r\nLanguage=german\r\n", Lang(""), "GERMAN"},
      {"[main]\r\nLanguage=ARABIC\r\ngrpSort=2\r\n", Lang("pt_BR.UTF-8"), "PORTUGUESE_BRAZILIAN"},
      {"[main]\r\nLanguage=ARABIC\r\n", Lang("ar_SA.UTF-8"), "ENGLISH"},
      {nullptr, Lang("xx_YY.UTF-8"), "ENGLISH"},
      {nullptr, Lang("de_DE.UTF-8"), "GERMAN"},
  };
  for (const TCase& c : cases) {
    // Each case starts either from its own text or from no file at all.
    std::filesystem::remove(path);
    if (c.fileText) test::WriteFile(path, c.fileText);
    // Problems are reported through this callback, and any message fails the test.
    TSettingsFile settings(path, [](const std::string& message) { FAIL() << message; });
    const TLoadedLanguage loaded =
        ChooseLanguage({"", LoadLanguageSetting(settings.Ini()), c.locale}, choices_, resources_);
    SaveLanguageSetting(settings, loaded.id);
    // Read back through a fresh TMemIniFile, so the value must be on disk and not only in memory.
    EXPECT_EQ(LoadLanguageSetting(TMemIniFile(path)), c.stored);
  }
  // After the last case, which had no file and a German locale, the file holds only [main] with
  // Language, in CR LF lines closed by an empty line.
  EXPECT_EQ(TMemIniFile(path).Text(), "[main]\r\nLanguage=GERMAN\r\n\r\n");
}

}  // namespace
}  // namespace bw
