// A real update of the built window program: a copy without its version note
// (so its version is empty and differs) is offered the built program, signed
// with the build's test key. It replaces itself, ends by itself, and the new
// copy starts, finds its version current and stays.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/signing_key.h"
#include "support/temp_folder.h"
#include "support/update_server.h"
#include "testgen/run_program.h"
#include "update/build_options.h"
#include "update_rig.h"

extern char** environ;

namespace bw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class TCondition>
bool WaitFor(TCondition condition, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Whether the child has ended; its exit status when it has.
bool Reaped(pid_t pid, int& status) { return ::waitpid(pid, &status, WNOHANG) == pid; }

// A running process whose program is the file at `path`, other than `not`.
pid_t ProcessRunning(const std::string& path, pid_t not_) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error).string() == path && std::stoi(name) != not_)
      return std::stoi(name);
  }
  return -1;
}

int Count(const std::vector<std::string>& values, const std::string& value) {
  return static_cast<int>(std::count(values.begin(), values.end(), value));
}

TEST(SelfUpdate, TheProgramReplacesItselfEndsAndTheNewCopyStays) {
  const std::string secretKey = BW_UPDATE_TEST_SECRET_KEY;
  if (secretKey.empty() || CompiledUpdateKey().empty() || !SelfUpdateBuild())
    GTEST_SKIP() << "needs a build with BRINDLEWICK_UPDATE_PUBLIC_KEY and "
                    "BRINDLEWICK_UPDATE_TEST_SECRET_KEY (./test.sh makes them)";
  // Programs the script starts become this test's children once it ends.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  TUpdateServer server;
  TTempFolder app;
  TTempFolder logs;
  const std::string program = fs::canonical(app.Path()).string() + "/brindlewick";
  fs::copy_file(BW_WINDOW_PROGRAM, program);
  testgen::RunProgram({"objcopy", "--remove-section", ".note.brindlewick", program});
  ::chmod(program.c_str(), 0755);
  WriteFile(app / "settings.ini", "[update]\r\nUpdateBase=" + server.Base() + "\r\n");

  const std::string built = ReadBytesOf(BW_WINDOW_PROGRAM);
  Publish(server, TSigningKey(secretKey), "1.9.1.0", {{"brindlewick", 1, built}});

  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("LSAN_OPTIONS", "suppressions=" BW_LSAN_SUPPRESSIONS, 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = logs / "program.log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  pid_t old = -1;
  ASSERT_EQ(posix_spawn(&old, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return Reaped(old, status); }))
      << "the old copy did not end by itself; it said:\n"
      << ReadBytesOf(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytesOf(log);

  // The new copy runs its own check: one more request for the version.
  pid_t fresh = -1;
  ASSERT_TRUE(WaitFor([&] { return (fresh = ProcessRunning(program, old)) > 0; }))
      << "the new copy was not started; the folder holds " << FilesIn(app.Folder()).size()
      << " files; the program said:\n"
      << ReadBytesOf(log);
  ASSERT_TRUE(WaitFor([&] {
    return Count(server.Requests(), "/brindlewick_1/version.txt") == 2 &&
           FilesIn(app.Folder()) ==
               std::vector<std::string>{"brindlewick", "settings.ini", "update.applied"};
  })) << ReadBytesOf(log);
  EXPECT_EQ(ReadBytesOf(program), built);
  EXPECT_EQ(Count(server.Requests(), "/brindlewick_1/update.ini"), 1);

  // It stays until it is ended.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(Reaped(fresh, status));
  ASSERT_EQ(::kill(fresh, SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] { return Reaped(fresh, status); }, 20s));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytesOf(log);
  EXPECT_EQ(FilesIn(app.Folder()),
            (std::vector<std::string>{"brindlewick", "settings.ini", "update.applied"}));
  // The script's own processes, handed to this test when they ended.
  while (::waitpid(-1, &status, WNOHANG) > 0) {
  }
}

}  // namespace
}  // namespace bw::test
