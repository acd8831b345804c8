// Which copies of the program may replace themselves: never one that lies in
// an installation folder, whoever runs it.
#include "update/self_update_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/installation_folders.h"
#include "support/temp_folder.h"

namespace bw {
namespace {

// A copy may replace itself only when the build allows it, a key is present, folder and file are
// both guarded, and neither the folder nor the file lies inside any installation folder.
TEST(SelfUpdateRule, InstalledCopiesOnlyCheck) {
  const std::vector<std::string> system = {"/usr", "/bin", "/sbin", "/opt/bw/bin"};
  struct TCase {
    const char* what;
    std::string folder;
    std::string file;
    bool allows;
    bool key;
    bool folderGuarded;
    bool fileGuarded;
    bool replaces;
  };
  // Paths are compared by whole components after dots are resolved: "/home/../usr/bin/" counts as
  // /usr, while "/usrdata" does not. Empty paths are refused.
  const TCase cases[] = {
      {"portable copy of its user", "/home/u/bw/", "/home/u/bw/brindlewick", true, true, true, true,
       true},
      {"packaged copy run by root", "/usr/bin/", "/usr/bin/brindlewick", true, true, true, true,
       false},
      {"below /usr, not in a bin folder", "/usr/lib/brindlewick", "/usr/lib/brindlewick/bw", true,
       true, true, true, false},
      {"/usr/local is below /usr", "/usr/local/bin/", "/usr/local/bin/bw", true, true, true, true,
       false},
      {"/bin", "/bin/", "/bin/bw", true, true, true, true, false},
      {"/sbin", "/sbin", "/sbin/bw", true, true, true, true, false},
      {"the build's bindir", "/opt/bw/bin/", "/opt/bw/bin/bw", true, true, true, true, false},
      {"the folder spelled with dots", "/home/../usr/bin/", "/home/../usr/bin/bw", true, true, true,
       true, false},
      {"only the file inside", "/home/u/bw/", "/usr/bin/bw", true, true, true, true, false},
      {"a name that begins like /usr", "/usrdata/bw/", "/usrdata/bw/bw", true, true, true, true,
       true},
      {"/opt outside the bindir", "/opt/bw/", "/opt/bw/bw", true, true, true, true, true},
      {"build without self-update", "/home/u/bw/", "/home/u/bw/bw", false, true, true, true, false},
      {"build without a key", "/home/u/bw/", "/home/u/bw/bw", true, false, true, true, false},
      {"folder of another user", "/home/u/bw/", "/home/u/bw/bw", true, true, false, true, false},
      {"file writable by others", "/home/u/bw/", "/home/u/bw/bw", true, true, true, false, false},
      {"unknown paths", "", "", true, true, true, true, false},
  };
  for (const TCase& c : cases) {
    // Fresh facts for each case, with the description printed on any failure.
    TSelfUpdateFacts facts;
    facts.buildAllows = c.allows;
    facts.hasKey = c.key;
    facts.programFolder = c.folder;
    facts.programFile = c.file;
    facts.installationFolders = system;
    facts.folderGuarded = c.folderGuarded;
    facts.programGuarded = c.fileGuarded;
    EXPECT_EQ(MayReplaceItself(facts), c.replaces) << c.what;
  }
}

TEST(SelfUpdateRule, TheSystemFoldersAreInstallationFolders) {
  // Trailing slashes make no difference, and "/tmp/bw/usr" shows that only a leading match counts.
  const std::vector<std::string> folders = InstallationFolders();
  for (const char* folder : {"/usr/bin/", "/usr/local/bin", "/bin", "/sbin/", "/usr/games"})
    EXPECT_TRUE(IsInsideAnyFolder(folder, folders)) << folder;
  for (const char* folder : {"/home/u/bw", "/tmp/bw/usr", "/opt/bw", "/usrx"})
    EXPECT_FALSE(IsInsideAnyFolder(folder, folders)) << folder;
}

// A copy that this user owns and guards, in a temporary prefix: it may
// replace itself until the prefix counts as an installation folder, also
// when it is reached through a symbolic link.
TEST(SelfUpdateRule, ProbedCopyInATemporaryPrefix) {
  // A real prefix whose bin folder and program have mode 0755, so the probe finds both guarded.
  test::TTempFolder root;
  const std::string prefix = root / "prefix";
  const std::string bin = prefix + "/bin";
  std::filesystem::create_directories(bin);
  ::chmod(bin.c_str(), 0755);
  std::ofstream(bin + "/brindlewick") << "program";
  ::chmod((bin + "/brindlewick").c_str(), 0755);
  // A second path to the same prefix, used to check that links are resolved.
  std::filesystem::create_directory_symlink(prefix, root / "link");

  TSelfUpdateFacts given;
  given.buildAllows = true;
  given.hasKey = true;
  given.programFolder = bin + "/";
  given.programFile = bin + "/brindlewick";
  // A folder that does not exist, so the prefix is not yet an installation folder.
  given.installationFolders = {root / "elsewhere"};
  EXPECT_TRUE(MayReplaceItself(ProbeSelfUpdate(given)));

  // The prefix itself, a link to it and a path through that link all make the copy installed.
  for (const std::string& installed : {prefix, root / "link", root / "link/bin/"}) {
    given.installationFolders = {"/nowhere", installed};
    EXPECT_FALSE(MayReplaceItself(ProbeSelfUpdate(given))) << installed;
  }
  // The program is reached through the link while the real prefix is listed.
  given.programFolder = root / "link/bin";
  given.programFile = root / "link/bin/brindlewick";
  given.installationFolders = {prefix};
  EXPECT_FALSE(MayReplaceItself(ProbeSelfUpdate(given))) << "program reached through a link";

  ::chmod(bin.c_str(), 0775);
  // With no installation folders left, only the group-writable bin folder (0775) is left to cause
  // the refusal.
  given.installationFolders = {};
  EXPECT_FALSE(MayReplaceItself(ProbeSelfUpdate(given))) << "folder writable by the group";
}

}  // namespace
}  // namespace bw
