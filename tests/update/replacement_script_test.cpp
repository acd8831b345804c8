// The scripts that replace the program's files: the Windows text byte for
// byte, and updater.sh run for real by /bin/sh.
#include "update/replacement_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "update/app_folder.h"
#include "update/script_start.h"
#include "update_rig.h"

namespace bw::test {
namespace {

namespace fs = std::filesystem;

TEST(UpdaterBat, TwoFilesTheProgramFirstAndStarted) {
  const std::vector<TUpdateEntry> entries = {
      {"file01", "Brindlewick.exe", "http://h/Brindlewick.exe", true, {}},
      {"file02", "data.bin", "http://h/data.bin", false, {}},
  };
  EXPECT_EQ(UpdaterBatText("C:\\Program Files\\Brindlewick\\", entries),
            ":file01\r\n"
            "del \"C:\\Program Files\\Brindlewick\\Brindlewick.exe\"\r\n"
            "if exist \"C:\\Program Files\\Brindlewick\\Brindlewick.exe\" goto file01\r\n"
            "ren \"C:\\Program Files\\Brindlewick\\Brindlewick.exe.up\" \"Brindlewick.exe\"\r\n"
            ":file02\r\n"
            "del \"C:\\Program Files\\Brindlewick\\data.bin\"\r\n"
            "if exist \"C:\\Program Files\\Brindlewick\\data.bin\" goto file02\r\n"
            "ren \"C:\\Program Files\\Brindlewick\\data.bin.up\" \"data.bin\"\r\n"
            "start \"\" /D \"C:\\Program Files\\Brindlewick\\\" "
            "\"C:\\Program Files\\Brindlewick\\Brindlewick.exe\"\r\n"
            "del \"C:\\Program Files\\Brindlewick\\updater.bat\"\r\n");
}

TEST(UpdaterBat, FolderInTheAnsiCodePage) {
  const std::vector<TUpdateEntry> entries = {{"file01", "a.exe", "http://h/a.exe", false, {}}};
  // "für" in UTF-8 becomes Windows-1252 bytes.
  EXPECT_NE(UpdaterBatText("D:\\f\xC3\xBCr\\", entries).find("del \"D:\\f\xFCr\\a.exe\"\r\n"),
            std::string::npos);
  // A folder the code page cannot hold is refused rather than written wrong.
  EXPECT_THROW(UpdaterBatText("D:\\\xE6\x97\xA5\\", entries), std::invalid_argument);
}

TEST(UpdaterSh, HoldsNoFolderAndQuotesEveryName) {
  const std::string text = UpdaterShText(PlanForAll({{"file01", "prog", "http://h/prog", true, {}}}));
  EXPECT_NE(text.find("cd -- \"$(dirname -- \"$0\")\""), std::string::npos);
  EXPECT_NE(text.find("mv -f -- 'prog.up' 'prog'"), std::string::npos);
  EXPECT_NE(text.find("setsid -f -- './prog'"), std::string::npos);
}

// A folder whose name would run a command if a path reached the shell
// unquoted, with three listed files: two programs that record their start,
// and a data file.
class TScriptRun {
 public:
  explicit TScriptRun(const std::vector<TUpdateEntry>& entries) {
    fs::create_directory(Folder());
    for (const TUpdateEntry& entry : entries) {
      WriteFile(Path(entry.localName), "old");
      const std::string newCopy =
          entry.run ? "#!/bin/sh\necho " + entry.localName + " \"$(pwd)\" >> started.log\n"
                    : "new " + entry.localName;
      WriteFile(Path(entry.localName + ".up"), newCopy);
      ::chmod(Path(entry.localName + ".up").c_str(), 0755);
    }
    WriteFile(Path("updater.sh"), UpdaterShText(PlanForAll(entries)));
  }
  std::string Folder() const { return top / "a b'$(touch x)\"c"; }
  std::string Path(const std::string& name) const { return Folder() + "/" + name; }

  TTempFolder top;
};

int WaitForExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <class TCondition>
bool WaitFor(TCondition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(UpdaterSh, WaitsForTheProgramThenReplacesStartsAndDeletesItself) {
  const std::vector<TUpdateEntry> entries = {
      {"file01", "prog", "", true, {}},
      {"file02", "data.bin", "", false, {}},
      {"file03", "helper", "", true, {}},
  };
  TScriptRun run(entries);
  TStartedScript script;
  {
    TAppFolder folder(run.Folder());
    ASSERT_TRUE(folder.TryLock());
    script = StartReplacementScript(folder);
  }
  // The program has not ended: nothing is replaced, and the folder stays
  // locked by the script although the program's own handle is closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadBytesOf(run.Path("data.bin")), "old");
  EXPECT_FALSE(TAppFolder(run.Folder()).TryLock());

  ::close(script.programEnd);  // the program ends
  EXPECT_EQ(WaitForExit(script.pid), 0);

  EXPECT_EQ(ReadBytesOf(run.Path("data.bin")), "new data.bin");
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = ReadBytesOf(run.Path("started.log"));
    return log.find("prog") != std::string::npos && log.find("helper") != std::string::npos;
  }));
  const std::string log = ReadBytesOf(run.Path("started.log"));
  // Each started in the program's folder.
  EXPECT_NE(log.find("prog " + fs::canonical(run.Folder()).string() + "\n"), std::string::npos);
  EXPECT_EQ(FilesIn(run.Folder()),
            (std::vector<std::string>{"data.bin", "helper", "prog", "started.log"}));
  EXPECT_TRUE(TAppFolder(run.Folder()).TryLock());
  // No command of the folder's name ran anywhere.
  EXPECT_FALSE(fs::exists(run.top / "x"));
  EXPECT_FALSE(fs::exists(run.Path("x")));
  EXPECT_FALSE(fs::exists("x"));
}

TEST(UpdaterSh, AFailedRenameStopsItBeforeAnythingIsStarted) {
  const std::vector<TUpdateEntry> entries = {
      {"file01", "data.bin", "", false, {}},
      {"file02", "prog", "", true, {}},
  };
  TScriptRun run(entries);
  fs::remove(run.Path("prog.up"));
  TStartedScript script;
  {
    TAppFolder folder(run.Folder());
    script = StartReplacementScript(folder);
  }
  ::close(script.programEnd);
  EXPECT_NE(WaitForExit(script.pid), 0);
  EXPECT_EQ(ReadBytesOf(run.Path("data.bin")), "new data.bin");
  EXPECT_EQ(ReadBytesOf(run.Path("prog")), "old");
  EXPECT_EQ(FilesIn(run.Folder()), (std::vector<std::string>{"data.bin", "prog"}));
}

}  // namespace
}  // namespace bw::test
