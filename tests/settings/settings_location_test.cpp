// Where the settings file is put.
#include "settings/settings_location.h"

#include <gtest/gtest.h>

#include <string>

namespace bw {
namespace {

// Each case feeds one set of facts to ChooseSettingsPath. A settings file already in the program
// folder wins even in a read-only bin folder. Otherwise a writable folder that is not an
// installation bin folder is chosen, and a missing slash is added ("/src/build" gives
// "/src/build/settings.ini"). A bin folder matches only as a whole path part, so
// "/opt/bw/bin/x86/" counts and "/usr/binaries/" does not; "/usr/local/../bin/" counts as
// "/usr/bin". Next comes an absolute XDG folder, then home's .config; with neither, the program
// folder.
TEST(ChooseSettingsPath, PrefersTheProgramFolderUnlessItIsAnInstallationsOrReadOnly) {
  // Entries come with and without a trailing slash, so the bin folder matching must not depend on
  // it.
  const std::vector<std::string> bins = {"/usr/bin", "/usr/local/bin", "/opt/bw/bin/"};
  struct Case {
    const char* what;
    std::string appPath;
    bool fileThere;
    bool writable;
    std::string xdg;
    std::string home;
    std::string chosen;
  } cases[] = {
      {"portable folder", "/home/u/bw/", false, true, "", "/home/u", "/home/u/bw/settings.ini"},
      {"build tree without slash", "/src/build", false, true, "", "/home/u",
       "/src/build/settings.ini"},
      {"a file already there wins", "/usr/bin/", true, false, "", "/home/u",
       "/usr/bin/settings.ini"},
      {"read-only folder", "/mnt/cd/", false, false, "", "/home/u",
       "/home/u/.config/brindlewick/settings.ini"},
      {"installed, run as root", "/usr/bin/", false, true, "", "/root",
       "/root/.config/brindlewick/settings.ini"},
      {"below the installation prefix's bin", "/opt/bw/bin/x86/", false, true, "/cfg", "/home/u",
       "/cfg/brindlewick/settings.ini"},
      {"a name that only begins like a bin folder", "/usr/binaries/", false, true, "", "/home/u",
       "/usr/binaries/settings.ini"},
      {"bin folder spelled with dots", "/usr/local/../bin/", false, true, "", "/home/u",
       "/home/u/.config/brindlewick/settings.ini"},
      {"XDG folder with a slash", "/usr/bin/", false, false, "/cfg/", "/home/u",
       "/cfg/brindlewick/settings.ini"},
      {"relative XDG folder is ignored", "/usr/bin/", false, false, "cfg", "/home/u/",
       "/home/u/.config/brindlewick/settings.ini"},
      {"no home at all", "/usr/bin/", false, false, "", "", "/usr/bin/settings.ini"},
  };
  for (const Case& c : cases) {
    // The facts are given in this order: program folder, file present, writable, bin folders, XDG
    // folder, home.
    const TSettingsLocationFacts facts{c.appPath, c.fileThere, c.writable, bins, c.xdg, c.home};
    // The case's description is printed with a failure, so a failing row can be found.
    EXPECT_EQ(ChooseSettingsPath(facts), c.chosen) << c.what;
  }
}

TEST(ChooseSettingsPath, ThisTestProgramsFolderIsAPortableOne) {
  // The build tree is writable and no installation's bin folder.
  const std::string folder = ExecutableFolder();
  // The path below is built by plain concatenation, so the folder must already end in a slash.
  ASSERT_EQ(folder.back(), '/');
  EXPECT_EQ(SettingsPathFor(folder, ""), folder + "settings.ini");
}

// A root run for a user keeps that user's file: root's home and a
// configuration folder from root's environment are never taken.
TEST(ChooseSettingsPath, ARootRunForAUserTakesThatUsersFolder) {
  // Every case runs with the folder not writable and home "/root", so only an existing file or the
  // invoking user's folder can move the choice.
  const std::vector<std::string> bins = {"/usr/bin"};
  struct Case {
    const char* what;
    std::string appPath;
    bool fileThere;
    std::string xdg;
    std::string userHome;
    std::string chosen;
  } cases[] = {
      {"installed, sudo for a user", "/usr/bin/", false, "/root/.cfg", "/home/u",
       "/home/u/.config/brindlewick/settings.ini"},
      {"installed, a plain root run", "/usr/bin/", false, "/root/.cfg", "",
       "/root/.cfg/brindlewick/settings.ini"},
      {"a portable folder's file stays shared", "/media/stick/bw/", true, "/root/.cfg", "/home/u",
       "/media/stick/bw/settings.ini"},
  };
  for (const Case& c : cases) {
    const TSettingsLocationFacts facts{c.appPath, c.fileThere, false, bins, c.xdg, "/root"};
    // With an empty user home, root's XDG folder stays in use; with a user home, it gives way to
    // "/home/u/.config". A file that already exists in a portable folder is still chosen over
    // both.
    EXPECT_EQ(ChooseSettingsPath(ForInvokingUser(facts, c.userHome)), c.chosen) << c.what;
  }
}

}  // namespace
}  // namespace bw
