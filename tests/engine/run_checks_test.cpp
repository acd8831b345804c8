// The checks before a scan, as both front ends meet them: which refusal each
// case gets, and that nothing is created when one refuses.
#include "engine/run_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/fake_system_queries.h"
#include "support/temp_folder.h"

namespace bw::test {
namespace {

namespace fs = std::filesystem;

// Each case runs CheckSource and then PrepareOutputFolder, the order both front ends use, so a
// refused source stops the run before any output folder is made. A refusal arrives as ERunRefused,
// and its Refusal() is compared with the case's.
TEST(RunChecks, EachCaseGetsItsRefusalAndNothingIsCreated) {
  TTempFolder root;
  const std::string image = root / "card.img", empty = root / "empty.img", file = root / "file";
  std::ofstream(image) << "bytes";
  std::ofstream{empty};
  std::ofstream(file) << "x";
  fs::create_directories(root / "folder");

  // One row per case. refusal is nullopt when both checks must pass, and sameVolume makes the fake
  // system report the output as lying on the scanned volume. /dev/null exists but is neither a
  // regular file nor a folder, and file + "/sub" cannot be made because its parent is a regular
  // file.
  struct TCase {
    const char* name;
    std::string source, output;
    bool sameVolume;
    std::optional<TRunRefusal> refusal;
  } const cases[] = {
      {"ready", image, root / "out/new", false, std::nullopt},
      {"missing source", root / "missing.img", root / "out1", false, TRunRefusal::SourceMissing},
      {"folder as source", root / "folder", root / "out2", false, TRunRefusal::SourceIsFolder},
      {"not a volume", "/dev/null", root / "out3", false, TRunRefusal::SourceNotAVolume},
      {"empty image", empty, root / "out4", false, TRunRefusal::EmptyImage},
      {"no output", image, "", false, TRunRefusal::NoOutputFolder},
      {"output is a file", image, file, false, TRunRefusal::OutputIsAFile},
      {"output on the scanned drive", image, root / "unwanted/same", true,
       TRunRefusal::OutputOnScannedDrive},
      {"output below a file", image, file + "/sub", false, TRunRefusal::OutputNotCreated},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake for each case, so the sameVolume of one case never reaches the next.
    TFakeSystemQueries system;
    system.sameVolume = c.sameVolume;
    std::optional<TRunRefusal> refusal;
    std::string folder;
    try {
      CheckSource(c.source, system);
      folder = PrepareOutputFolder(c.output, c.source, system);
    } catch (const ERunRefused& e) {
      refusal = e.Refusal();
    }
    EXPECT_EQ(refusal, c.refusal);
    if (!c.refusal) {
      // An accepted output comes back with one '/' appended, and "out/new" is created together
      // with its missing parent "out".
      EXPECT_EQ(folder, c.output + "/");
      EXPECT_TRUE(fs::is_directory(folder));
    } else if (!c.output.empty()) {
      // The empty output has no path to look at and is skipped. In the file case, c.output + "/"
      // does not exist, so the check passes without the file being touched.
      EXPECT_FALSE(fs::exists(c.output + "/") && fs::is_directory(c.output)) << "created anyway";
    }
  }
}

// A relative output is resolved against the current folder. It works while that folder exists, and
// once the folder is deleted the same call must refuse with NoWorkingFolder.
TEST(RunChecks, ARelativeOutputNeedsAnExistingCurrentFolder) {
  TTempFolder root;
  const std::string image = root / "card.img";
  std::ofstream(image) << "bytes";
  fs::create_directories(root / "here");
  // The working folder is shared by the whole process, so it is saved here and restored at the end
  // for the tests that run after this one.
  const fs::path before = fs::current_path();
  ASSERT_EQ(::chdir((root / "here").c_str()), 0);
  TFakeSystemQueries system;
  EXPECT_EQ(PrepareOutputFolder("pictures", image, system), root / "here/pictures/");
  // Deletes the folder the process is standing in, which leaves no current folder to resolve
  // "pictures" against.
  fs::remove_all(root / "here");
  try {
    PrepareOutputFolder("pictures", image, system);
    ADD_FAILURE() << "a relative folder without a current folder was accepted";
  } catch (const ERunRefused& e) {
    EXPECT_EQ(e.Refusal(), TRunRefusal::NoWorkingFolder);
  }
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

}  // namespace
}  // namespace bw::test
