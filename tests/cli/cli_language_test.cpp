// The language the command line speaks: --language, the window's settings
// file (read, never written), the system's locale; and where the window's
// settings file is looked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/cli_main.h"
#include "cli/window_settings.h"
#include "i18n/translate.h"
#include "support/fake_desktop.h"
#include "support/fake_language_resources.h"
#include "support/fake_opener.h"
#include "support/fake_system_queries.h"
#include "support/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// The German texts that SaidInGerman looks for; they must match the table built below byte for
// byte, because the checks are plain substring searches.
constexpr char kGermanRecovering[] = "Wiederherstellung l\xC3\xA4uft...";
constexpr char kGermanCompleted[] = "Wiederherstellung abgeschlossen";

class CliLanguage : public ::testing::Test {
 protected:
  CliLanguage() {
    // The list names ARABIC too, yet the refusal test expects it to be refused and left out of the
    // offered languages, so being listed here is not enough to be offered.
    languages_.files["LANGUAGES"] = "ARABIC\r\nENGLISH\r\nGERMAN\r\n";
    languages_.files["ARABIC"] = test::FakeTable("Arabic", "Recovering...=arabic\r\n");
    languages_.files["ENGLISH"] = test::FakeTable("English", "Recovering...=Recovering...\r\n");
    languages_.files["GERMAN"] = test::FakeTable(
        "Deutsch", std::string("Recovering...=") + kGermanRecovering +
                       "\r\nRecovery completed=" + kGermanCompleted +
                       "\r\nPlease select a folder on a different drive!=Bitte einen Ordner auf "
                       "einem anderen Laufwerk w\xC3\xA4hlen!\r\n");
    // The settings path lies inside the temporary folder, so each test decides for itself whether
    // a settings file exists and what it holds.
    env_.system = &system_;
    env_.languages = &languages_;
    env_.windowSettingsPath = folder_ / "settings.ini";
    // A volume of all zero bytes gives the runs no picture to save; only the wording of the
    // progress and summary lines is checked.
    opener_.bytes.assign(1 << 16, 0);
    // The source path must exist on disk to pass as an image file; its content is never read for
    // the scan, since the fake opener serves opener_.bytes.
    test::WriteFile(image_, "an image file; the fake opener supplies its bytes");
  }
  // The strings table is process-wide state; resetting it keeps a German run from leaking into the
  // tests that follow.
  ~CliLanguage() override { SetStringsTable({}); }

  int Run(std::vector<std::string> extra) {
    // Every run recovers the same image into folder_/out, with the test's extra options appended
    // after the fixed arguments.
    std::vector<std::string> args = {"brindlewick-cli", "recover", image_, folder_ / "out"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Emptying both streams first lets each check see only the output of the latest run.
    out_.str("");
    err_.str("");
    return RunCli(args, env_);
  }
  // Both the progress line on stderr and the summary on stdout must be German, so a run that
  // translated only one stream fails.
  bool SaidInGerman() const {
    return err_.str().find(kGermanRecovering) != std::string::npos &&
           out_.str().find(kGermanCompleted) != std::string::npos;
  }
  bool SaidInEnglish() const {
    // The newlines make the English texts match as whole lines on their own streams.
    return err_.str().find("Recovering...\n") != std::string::npos &&
           out_.str().find("Recovery completed\n") != std::string::npos;
  }

  test::TTempFolder folder_;
  std::string image_ = folder_ / "card.img";
  std::ostringstream out_, err_;
  test::TFakeOpener opener_;
  test::TRecordingPower power_;
  test::TFakeSystemQueries system_;
  test::TFakeLanguageResources languages_;
  // env_ holds references to the streams, opener and power switch, so it must be declared after
  // them to be built after them.
  TCliEnvironment env_{out_, err_, false, {}, opener_, power_};
};

TEST_F(CliLanguage, LanguageOptionWinsAndIsNotStored) {
  const std::string stored = "[main]\r\nLanguage=ENGLISH\r\ngrpSort=2\r\n";
  test::WriteFile(env_.windowSettingsPath, stored);
  // Together with the byte comparison and timestamp check at the end, this proves the run only
  // reads the settings file.
  fs::permissions(env_.windowSettingsPath, fs::perms::owner_read);  // writing would fail loudly
  const auto before = fs::last_write_time(env_.windowSettingsPath);

  ASSERT_EQ(Run({"--language", "GERMAN"}), 0) << err_.str();
  EXPECT_TRUE(SaidInGerman()) << err_.str() << out_.str();
  // The option's value is matched regardless of case: german picks the same table as GERMAN.
  ASSERT_EQ(Run({"--language", "german"}), 0) << err_.str();
  EXPECT_TRUE(SaidInGerman());

  std::ifstream in(env_.windowSettingsPath, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), stored);
  EXPECT_EQ(fs::last_write_time(env_.windowSettingsPath), before);
}

TEST_F(CliLanguage, OtherLanguagesAreRefusedListingTheOfferedOnes) {
  // Each value is refused with status 2 and a list of the offered languages; the empty name and a
  // comma list count as unknown, and the refusal comes before the output folder is created.
  for (const char* language : {"ARABIC", "KLINGON", "", "ENGLISH,GERMAN"}) {
    EXPECT_EQ(Run({"--language", language}), 2) << language;
    EXPECT_NE(err_.str().find("ENGLISH, GERMAN"), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(folder_ / "out")) << language;
  }
}

TEST_F(CliLanguage, FollowsTheWindowsSettingsThenTheSystemThenEnglish) {
  struct TCase {
    const char* what;
    const char* settings;  // nullptr: no file
    const char* lang;
    bool german;
  };
  // The expected order: a stored language that is offered wins, even over the locale; a stored
  // ARABIC is passed over for the locale; a German locale of any region, such as de_AT, picks
  // German; anything else ends in English. Section and key names match regardless of case.
  const TCase cases[] = {
      {"stored GERMAN", "[main]\r\nLanguage=GERMAN\r\n", "", true},
      {"stored in small letters", "[MAIN]\r\nlanguage=german\r\n", "fr_FR.UTF-8", true},
      {"stored ENGLISH on a German system", "[main]\r\nLanguage=ENGLISH\r\n", "de_DE.UTF-8", false},
      {"stored ARABIC on a German system", "[main]\r\nLanguage=ARABIC\r\n", "de_DE.UTF-8", true},
      {"no file, German system", nullptr, "de_AT.UTF-8", true},
      {"no file, Arabic system", nullptr, "ar_EG.UTF-8", false},
      {"no file, no locale", nullptr, "", false},
  };
  for (const TCase& c : cases) {
    // Each case starts without a settings file and writes one only when the case has text for it.
    fs::remove(env_.windowSettingsPath);
    if (c.settings) test::WriteFile(env_.windowSettingsPath, c.settings);
    // Only the fourth locale field carries the case's value; the other three stay empty.
    env_.locale = {"", "", "", c.lang};
    ASSERT_EQ(Run({}), 0) << c.what << err_.str();
    EXPECT_EQ(SaidInGerman(), c.german) << c.what << '\n' << err_.str() << out_.str();
    if (!c.german) {
      EXPECT_TRUE(SaidInEnglish()) << c.what;
    }
    // The file exists after the run exactly when the case wrote one, so the run never creates the
    // settings file.
    EXPECT_EQ(fs::exists(env_.windowSettingsPath), c.settings != nullptr) << c.what;
    fs::remove_all(folder_ / "out");
  }
}

TEST_F(CliLanguage, UnreadableSettingsCountAsNone) {
  // A folder at the settings path cannot be read as a file; the run must fall back to the locale
  // instead of failing.
  fs::create_directories(env_.windowSettingsPath);  // a folder where the file should be
  env_.locale = {"", "", "", "de_DE.UTF-8"};
  ASSERT_EQ(Run({}), 0) << err_.str();
  EXPECT_TRUE(SaidInGerman());
}

TEST_F(CliLanguage, RefusalsAreTranslatedToo) {
  // The fake reports the output folder on the scanned volume, so the run is refused with status 2,
  // and the refusal text must come from the German table.
  system_.sameVolume = true;
  EXPECT_EQ(Run({"--language", "GERMAN"}), 2);
  EXPECT_NE(err_.str().find("Bitte einen Ordner auf einem anderen Laufwerk"), std::string::npos)
      << err_.str();
}

TEST(CliLanguageUser, WindowFolderIsBesideOrInTheBuildTreesUiFolder) {
  test::TTempFolder root;
  const std::string cli = root.Folder() + "cli/";
  fs::create_directories(cli);
  // With no window program beside the CLI or in the build tree's ui folder, the folder passed in
  // comes back unchanged.
  EXPECT_EQ(WindowFolder(cli), cli);  // no window anywhere
  test::WriteFile(root / "ui/brindlewick", "");
  EXPECT_EQ(WindowFolder(cli), root.Folder() + "ui/");
  // A window program beside the CLI wins over the one in ui/.
  test::WriteFile(cli + "brindlewick", "");
  EXPECT_EQ(WindowFolder(cli), cli);
}

}  // namespace
}  // namespace bw
