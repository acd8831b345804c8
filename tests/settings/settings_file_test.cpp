// A settings file that cannot be read or written: one report, the run goes on.
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "settings/file_bytes.h"

namespace bw {
namespace {

using test::ReadBytes;
using test::TTempFolder;
using test::WriteFile;

// Save writes the whole file and returns true, and nothing is reported.
TEST(SettingsFile, SavesEveryChange) {
  TTempFolder dir;
  std::vector<std::string> reports;
  TSettingsFile settings(dir / "settings.ini", [&](const std::string& m) { reports.push_back(m); });
  settings.Ini().WriteString("main", "Language", "ENGLISH");
  EXPECT_TRUE(settings.Save());
  EXPECT_EQ(ReadBytes(dir / "settings.ini"), "[main]\r\nLanguage=ENGLISH\r\n\r\n");
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(settings.FailureReported());
}

// Three failed saves give exactly one report, naming the path and the system's error text. The
// values stay in memory, so the last one written (2) still reads back.
TEST(SettingsFile, ReportsTheFirstFailedWriteOnlyAndKeepsTheValues) {
  TTempFolder dir;
  WriteFile(dir / "blocker", "a file where the folder should be");
  const std::string path = dir / "blocker/settings.ini";
  std::vector<std::string> reports;
  TSettingsFile settings(path, [&](const std::string& m) { reports.push_back(m); });
  for (int i = 0; i < 3; ++i) {
    settings.Ini().WriteInteger("main", "grpSort", i);
    // Save returns false on every failed attempt, not only the first.
    EXPECT_FALSE(settings.Save());
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Cannot save the settings to " + path + ": Not a directory"),
            std::string::npos)
      << reports[0];
  EXPECT_TRUE(settings.FailureReported());
  EXPECT_EQ(settings.Ini().ReadInteger("main", "grpSort", -1), 2);
}

// Once the file standing in the folder's place is removed, the next Save creates the folder and
// the file and returns true; the earlier failure is not reported again.
TEST(SettingsFile, WritesAgainOnceTheCauseIsGone) {
  TTempFolder dir;
  WriteFile(dir / "blocker", "");
  int reports = 0;
  TSettingsFile settings(dir / "blocker/settings.ini", [&](const std::string&) { ++reports; });
  EXPECT_FALSE(settings.Save());
  std::filesystem::remove(dir / "blocker");
  settings.Ini().WriteBool("main", "chkCam", true);
  EXPECT_TRUE(settings.Save());
  EXPECT_EQ(ReadBytes(dir / "blocker/settings.ini"), "[main]\r\nchkCam=1\r\n\r\n");
  EXPECT_EQ(reports, 1);
}

// A read failure is reported when the object is built. Later saves return false without another
// report and leave the folder in the file's place alone. Values written in memory can still be
// read.
TEST(SettingsFile, LeavesAFileItCouldNotReadAlone) {
  TTempFolder dir;
  std::filesystem::create_directory(dir / "settings.ini");
  std::vector<std::string> reports;
  TSettingsFile settings(dir / "settings.ini", [&](const std::string& m) { reports.push_back(m); });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Cannot read the settings from " + (dir / "settings.ini")),
            std::string::npos)
      << reports[0];
  settings.Ini().WriteBool("main", "chkCam", true);
  // Fails because a file that could not be read is never written over.
  EXPECT_FALSE(settings.Save());
  EXPECT_TRUE(settings.Ini().ReadBool("main", "chkCam", false));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.ini"));
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace bw
