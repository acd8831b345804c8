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
  EXPECT_NE(text.find("\nPATH=/usr/bin:/bin\n"), std::string::npos);
  EXPECT_NE(text.find("mv -f -T -- 'prog.up' 'prog'"), std::string::npos);
  EXPECT_NE(text.find("setsid -f -- './prog'"), std::string::npos);
}

// A folder whose name would run a command if a path reached the shell
// unquoted, with three listed files: two programs that record their start,
// and a data file.
class TScriptRun {
 public:
  explicit TScriptRun(const std::vector<TUpdateEntry>& entries,
                      const std::string& restartOnFailure = "") {
    fs::create_directory(Folder());
    for (const TUpdateEntry& entry : entries) {
      // The old program records that it was started again.
      WriteFile(Path(entry.localName),
                entry.run ? "#!/bin/sh\necho " + entry.localName + " >> restarted.log\n" : "old");
      ::chmod(Path(entry.localName).c_str(), 0755);
      const std::string newCopy =
          entry.run ? "#!/bin/sh\necho " + entry.localName + " \"$(pwd)\" >> started.log\n"
                    : "new " + entry.localName;
      WriteFile(Path(entry.localName + ".up"), newCopy);
      ::chmod(Path(entry.localName + ".up").c_str(), 0755);
    }
    TScriptPlan plan = PlanForAll(entries);
    plan.restartOnFailure = restartOnFailure;
    WriteFile(Path("updater.sh"), UpdaterShText(plan));
    WriteFile(Path("update.ini"), "the kept manifest");
    WriteFile(Path("update.ini.minisig"), "its signature");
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
  // The kept manifest goes with the script.
  EXPECT_EQ(FilesIn(run.Folder()),
            (std::vector<std::string>{"data.bin", "helper", "prog", "started.log"}));
  EXPECT_TRUE(TAppFolder(run.Folder()).TryLock());
  // No command of the folder's name ran anywhere.
  EXPECT_FALSE(fs::exists(run.top / "x"));
  EXPECT_FALSE(fs::exists(run.Path("x")));
  EXPECT_FALSE(fs::exists("x"));
}

// A copy that cannot be put in place: what is left stays for the program,
// which is started again instead of the new files, after the lock is free.
TEST(UpdaterSh, AFailedRenameStartsTheOldProgramAgain) {
  const std::vector<TUpdateEntry> entries = {
      {"file01", "data.bin", "", false, {}},
      {"file02", "prog", "", true, {}},
  };
  TScriptRun run(entries, "prog");
  fs::remove(run.Path("prog.up"));
  TStartedScript script;
  {
    TAppFolder folder(run.Folder());
    ASSERT_TRUE(folder.TryLock());
    script = StartReplacementScript(folder);
  }
  ::close(script.programEnd);
  EXPECT_NE(WaitForExit(script.pid), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadBytesOf(run.Path("restarted.log")) == "prog\n"; }));
  EXPECT_EQ(ReadBytesOf(run.Path("data.bin")), "new data.bin");
  EXPECT_EQ(FilesIn(run.Folder()),
            (std::vector<std::string>{"data.bin", "prog", "restarted.log", "update.ini",
                                      "update.ini.minisig", "updater.sh"}));
  EXPECT_TRUE(TAppFolder(run.Folder()).TryLock());
}

// A link to a folder at a listed name is replaced by the new copy; nothing
// goes into the folder it points to.
TEST(UpdaterSh, ALinkToAFolderAtANameIsReplacedNotFollowed) {
  const std::vector<TUpdateEntry> entries = {{"file01", "data.bin", "", false, {}}};
  TScriptRun run(entries);
  fs::create_directory(run.top / "elsewhere");
  fs::remove(run.Path("data.bin"));
  fs::create_directory_symlink(run.top / "elsewhere", run.Path("data.bin"));
  TStartedScript script;
  {
    TAppFolder folder(run.Folder());
    script = StartReplacementScript(folder);
  }
  ::close(script.programEnd);
  EXPECT_EQ(WaitForExit(script.pid), 0);
  EXPECT_FALSE(fs::is_symlink(run.Path("data.bin")));
  EXPECT_EQ(ReadBytesOf(run.Path("data.bin")), "new data.bin");
  EXPECT_TRUE(fs::is_empty(run.top / "elsewhere"));
}

// Files of the program's folder named like the commands the script uses, on
// a PATH that names the folder first, are never run.
TEST(UpdaterSh, NoFileOfTheFolderStandsInForACommand) {
  const std::vector<TUpdateEntry> entries = {{"file01", "data.bin", "", false, {}}};
  TScriptRun run(entries);
  for (const char* command : {"mv", "rm", "setsid", "dirname", "sh"}) {
    WriteFile(run.Path(command), "#!/bin/sh\necho " + std::string(command) + " >> " +
                                     (run.top / "stood-in.log") + "\n");
    ::chmod(run.Path(command).c_str(), 0755);
  }
  const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", (run.Folder() + ":" + path).c_str(), 1);
  TStartedScript script;
  {
    TAppFolder folder(run.Folder());
    script = StartReplacementScript(folder);
  }
  ::setenv("PATH", path.c_str(), 1);
  ::close(script.programEnd);
  EXPECT_EQ(WaitForExit(script.pid), 0);
  EXPECT_EQ(ReadBytesOf(run.Path("data.bin")), "new data.bin");
  EXPECT_FALSE(fs::exists(run.top / "stood-in.log")) << ReadBytesOf(run.top / "stood-in.log");
}

}  // namespace
}  // namespace bw::test
