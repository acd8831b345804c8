// Replacing a file's content through a new file renamed over it.
#include "settings/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "settings/file_bytes.h"
#include "settings/settings_file_error.h"
#include "support/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TTempFolder;
using test::WriteFile;

// Counts the entries in a folder, so a test can tell whether a temporary file was left beside the
// target.
size_t EntriesIn(const fs::path& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// The new content is shorter than the old, so leftover old bytes would show. The file's 0640 mode
// must survive the replacement.
TEST(ReplaceFileContents, ReplacesTheContentAndKeepsThePermissions) {
  TTempFolder dir;
  const std::string path = dir / "settings.ini";
  WriteFile(path, "old content that is longer");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ReplaceFileContents(path, "new");
  EXPECT_EQ(ReadBytes(path), "new");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // Masks with 07777, so the comparison covers the permission, setuid, setgid and sticky bits but
  // not the file type.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);  // no temporary file left behind
}

// The link itself is replaced by a regular file, and the file it pointed to is left untouched.
TEST(ReplaceFileContents, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  TTempFolder dir;
  const std::string elsewhere = dir / "elsewhere.txt";
  const std::string path = dir / "settings.ini";
  WriteFile(elsewhere, "not ours");
  fs::create_symlink(elsewhere, path);
  ReplaceFileContents(path, "[main]\r\n\r\n");
  EXPECT_EQ(ReadBytes(elsewhere), "not ours");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(ReadBytes(path), "[main]\r\n\r\n");
}

// A regular file as the parent gives ENOTDIR, and a folder at the file's own name gives EISDIR.
// Both throw ESettingsFileError with the Write action, that errno, and a message naming the path
// and strerror's text.
TEST(ReplaceFileContents, AFailureNamesTheFileAndTheCauseAndLeavesNothingBehind) {
  struct Case {
    const char* what;
    std::string file;
    int error;
  } cases[] = {
      {"the folder is a file", "blocker/settings.ini", ENOTDIR},
      {"the name is taken by a folder", "taken/settings.ini", EISDIR},
  };
  for (const Case& c : cases) {
    TTempFolder dir;
    // Each case's folder gets both obstacles, and each case aims at one of them.
    WriteFile(dir / "blocker", "a file where a folder should be");
    fs::create_directories(dir / "taken/settings.ini");
    const std::string path = dir / c.file;
    try {
      ReplaceFileContents(path, "content");
      // ADD_FAILURE, unlike FAIL, does not return, so the leftover check below still runs.
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const ESettingsFileError& error) {
      EXPECT_EQ(error.Action(), ESettingsFileError::TAction::Write) << c.what;
      EXPECT_EQ(error.Error(), c.error) << c.what;
      EXPECT_EQ(std::string(error.what()),
                "Cannot save the settings to " + path + ": " + std::strerror(c.error))
          << c.what;
    }
    // The folder standing in the file's place still holds only itself, so the failed replacement
    // left no temporary file there.
    EXPECT_EQ(EntriesIn(dir / "taken"), 1u) << c.what;
  }
}

// A root run for a user: a settings file it creates, and the folders made
// for it, belong to that user; a file that was there keeps its owner.
TEST(ReplaceFileContents, ANewFileAndItsNewFoldersGoToTheOwner) {
  // Giving a file to another user needs root, so the test is skipped for other users.
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  const TFileOwner owner{65534, 65534};
  TTempFolder dir;
  const fs::path path = dir.Path() / "config" / "brindlewick" / "settings.ini";
  ReplaceFileContents(path.string(), "[main]\r\n", owner);
  // Both new folders and the new file must belong to the given owner, not to root.
  for (const fs::path& created : {dir.Path() / "config", path.parent_path(), path}) {
    struct stat status {};
    ASSERT_EQ(::stat(created.c_str(), &status), 0) << created;
    EXPECT_EQ(status.st_uid, owner.uid) << created;
    EXPECT_EQ(status.st_gid, owner.gid) << created;
  }

  const std::string kept = dir / "kept.ini";
  WriteFile(kept, "old");
  ReplaceFileContents(kept, "new", owner);
  struct stat status {};
  ASSERT_EQ(::stat(kept.c_str(), &status), 0);
  // An existing file keeps its owner (root, uid 0) even when an owner is given, while its content
  // is still replaced.
  EXPECT_EQ(status.st_uid, 0u);
  EXPECT_EQ(ReadBytes(kept), "new");
}

}  // namespace
}  // namespace bw
