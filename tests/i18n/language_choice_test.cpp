// Which language a start shows and stores.
#include "i18n/language_choice.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

TEST(LanguageChoice, StoredThenSystemThenEnglish) {
  const std::vector<std::string> offered = {"ENGLISH", "GERMAN", "CHINESE_SIMPLIFIED"};
  struct TCase {
    const char* stored;
    const char* system;
    const char* shown;
  } cases[] = {
      {"GERMAN", "French", "GERMAN"},
      {"german", "", "GERMAN"},  // stored in another case: upper case from now on
      {"", "German", "GERMAN"},
      {"KLINGON", "Chinese_Simplified", "CHINESE_SIMPLIFIED"},
      {"KLINGON", "French", "ENGLISH"},
      {"", "", "ENGLISH"},
      {"ENGLISH ", "", "ENGLISH"},  // not an identifier as it stands
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ResolveLanguage(c.stored, offered, c.system), c.shown) << c.stored << "/" << c.system;

  // With English alone on offer every start shows and stores English.
  EXPECT_EQ(ResolveLanguage("GERMAN", {"ENGLISH"}, "German"), "ENGLISH");
  EXPECT_EQ(LanguageIndex(offered, "german"), 1);
  EXPECT_EQ(LanguageIndex(offered, "GERMAN_SWISS"), -1);
}

}  // namespace
}  // namespace bw
