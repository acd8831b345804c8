// Moving saved pictures to their original names inside the output folder.
#include "engine/name_placement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/names/dir_residue.h"
#include "support/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes, so moved content can be compared exactly with what was written.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Attempt 1 keeps the name; attempt n puts " (n)" before the last dot, so "a.b.jpg" at 3 becomes
// "a.b (3).jpg", while a name with no dot, or only a leading one as in ".hidden", takes the suffix
// at its end.
TEST(NamePlacement, NumberedNamesKeepTheExtension) {
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"IMG_4711.JPG", 1, "IMG_4711.JPG"}, {"IMG_4711.JPG", 2, "IMG_4711 (2).JPG"},
      {"a.b.jpg", 3, "a.b (3).jpg"},       {"README", 2, "README (2)"},
      {".hidden", 2, ".hidden (2)"},
  };
  for (const auto& [name, attempt, expected] : cases) EXPECT_EQ(NumberedName(name, attempt), expected);
}

TEST(NamePlacement, MovesIntoNewFoldersWithTheEntrysTimeAndNeverReplaces) {
  test::TTempFolder out;
  fs::create_directories(out / "2024-05-01");
  test::WriteFile(out / "2024-05-01/1.jpg", "first");
  test::WriteFile(out / "2024-05-01/2.jpg", "second");
  const int64_t when = 1714558830;
  // The result is relative to the output folder: the original folder is made under the picture's
  // own folder "2024-05-01", and the file lands there under its original name.
  EXPECT_EQ(MoveToOriginalName(out.Folder(), "2024-05-01/1.jpg", "DCIM/100CANON", "IMG_4711.JPG", when),
            "2024-05-01/DCIM/100CANON/IMG_4711.JPG");
  // The plain name is taken now, so the second picture gets attempt 2 instead of replacing the
  // first.
  EXPECT_EQ(MoveToOriginalName(out.Folder(), "2024-05-01/2.jpg", "DCIM/100CANON", "IMG_4711.JPG",
                               kUnknownTime),
            "2024-05-01/DCIM/100CANON/IMG_4711 (2).JPG");
  EXPECT_EQ(ReadText(out / "2024-05-01/DCIM/100CANON/IMG_4711.JPG"), "first");
  EXPECT_EQ(ReadText(out / "2024-05-01/DCIM/100CANON/IMG_4711 (2).JPG"), "second");
  EXPECT_FALSE(fs::exists(out / "2024-05-01/1.jpg"));
  struct stat info {};
  ASSERT_EQ(::stat((out / "2024-05-01/DCIM/100CANON/IMG_4711.JPG").c_str(), &info), 0);
  // The moved file's modification time is the entry's time as passed in.
  EXPECT_EQ(info.st_mtime, when);
}

// A link or a file where a folder should be: the picture keeps its number
// and nothing is written outside the output folder.
TEST(NamePlacement, LinksAndFilesInTheWayKeepTheNumber) {
  test::TTempFolder out, elsewhere;
  // DCIM is a link leading out of the output folder and "Found folders" is a plain file, so
  // neither can serve as a folder on the way.
  fs::create_symlink(elsewhere.Folder(), out / "DCIM");
  test::WriteFile(out / "Found folders", "a file");
  struct TCase {
    std::string folder, name;
  };
  const std::vector<TCase> cases = {
      {"DCIM/100CANON", "IMG_1.JPG"}, {"Found folders/7", "IMG_2.JPG"},
      {"../escape", "IMG_3.JPG"},     {"", ".."},
      {"", "a/b"},
  };
  for (const TCase& c : cases) {
    // Written anew each round, so every case starts from the same numbered file; a refused move
    // returns that path and leaves its bytes.
    test::WriteFile(out / "1.jpg", "picture");
    EXPECT_EQ(MoveToOriginalName(out.Folder(), "1.jpg", c.folder, c.name, kUnknownTime), "1.jpg")
        << c.folder << "/" << c.name;
    EXPECT_EQ(ReadText(out / "1.jpg"), "picture");
  }
  EXPECT_TRUE(fs::is_empty(elsewhere.Folder()));
  EXPECT_FALSE(fs::exists(fs::path(out.Folder()).parent_path().parent_path() / "escape"));
}

}  // namespace
}  // namespace bw
