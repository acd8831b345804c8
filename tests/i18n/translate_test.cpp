// The translation lookup: case rule, first match, empty values, and lookups
// racing a table replacement.
#include "i18n/translate.h"

#include <gtest/gtest.h>

#include <thread>

namespace bw {
namespace {

class TranslateTest : public ::testing::Test {
 protected:
  void TearDown() override { SetStringsTable({}); }
};

TEST_F(TranslateTest, LooksUpKeysWithoutRegardToCase) {
  SetStringsTable({"Doro za Davuredu=Bilder retten", "Cancel=Abbrechen", "cancel=second entry",
                   "Recovery failed=", "no equals sign", "Key=with=equals"});
  struct TCase {
    const char* text;
    const char* expected;
  };
  const TCase cases[] = {
      {"doro za davuredu", "Bilder retten"},
      {"DORO ZA DAVUREDU", "Bilder retten"},
      {"Doro za Davuredu ", "Doro za Davuredu "},  // a blank more is another text
      {"Cancel", "Abbrechen"},                     // the first match wins
      {"Recovery failed", ""},                     // an empty value is a translation
      {"no equals sign", "no equals sign"},
      {"key", "with=equals"},  // the key ends at the first '='
      {"Not in the table", "Not in the table"},
      {"", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(Translate(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(TranslateTest, EmptyTableGivesEveryTextBackUnchanged) {
  EXPECT_EQ(Translate("Recovering..."), "Recovering...");
  SetStringsTable({"=value for an empty key"});
  EXPECT_EQ(Translate(""), "");
}

TEST_F(TranslateTest, LookupsWhileTheTableIsReplacedSeeOneTableOrTheOther) {
  std::atomic<bool> stop{false};
  std::thread switcher([&] {
    for (int i = 0; !stop; ++i)
      SetStringsTable(i % 2 ? std::vector<std::string>{"Cancel=Abbrechen"}
                            : std::vector<std::string>{"Cancel=Annuler"});
  });
  for (int i = 0; i < 20000; ++i) {
    const std::string text = Translate("Cancel");
    ASSERT_TRUE(text == "Abbrechen" || text == "Annuler" || text == "Cancel") << text;
  }
  stop = true;
  switcher.join();
}

}  // namespace
}  // namespace bw
