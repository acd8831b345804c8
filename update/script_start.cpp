#include "update/script_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "update/app_folder.h"
#include "update/update_error.h"
#include "update/update_names.h"

extern char** environ;

namespace bw {
namespace {

constexpr int kProgramEndFd = 3;
constexpr int kLockFd = 4;

class TSpawnSetup {
 public:
  TSpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

[[noreturn]] void Fail(const std::string& what, int error) {
  throw EUpdateFailed("the replacement script could not be started (" + what +
                      "): " + std::strerror(error));
}

}  // namespace

TStartedScript StartReplacementScript(const TAppFolder& folder) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) Fail("pipe", errno);
  const int readEnd = pipeEnds[0];
  const int writeEnd = pipeEnds[1];

  // Copies above every descriptor the child is given, so that none of the
  // steps below overwrites a source before it was copied.
  const int pipeCopy = ::fcntl(readEnd, F_DUPFD_CLOEXEC, kLockFd + 1);
  const int lockCopy = ::fcntl(folder.Fd(), F_DUPFD_CLOEXEC, kLockFd + 1);
  ::close(readEnd);
  const auto closeAll = [&] {
    for (const int fd : {pipeCopy, lockCopy, writeEnd})
      if (fd >= 0) ::close(fd);
  };
  if (pipeCopy < 0 || lockCopy < 0) {
    const int copyError = errno;
    closeAll();
    Fail("descriptors", copyError);
  }

  TSpawnSetup setup;
  int error = 0;
  const auto check = [&error](int result) {
    if (result != 0 && error == 0) error = result;
  };
  posix_spawn_file_actions_t* actions = &setup.actions;
  check(posix_spawn_file_actions_addfchdir_np(actions, lockCopy));
  for (const int fd : {0, 1, 2})
    check(posix_spawn_file_actions_addopen(actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                           0));
  // dup2 clears close-on-exec on the copy it makes.
  check(posix_spawn_file_actions_adddup2(actions, pipeCopy, kProgramEndFd));
  check(posix_spawn_file_actions_adddup2(actions, lockCopy, kLockFd));
  check(posix_spawn_file_actions_addclosefrom_np(actions, kLockFd + 1));

  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  check(posix_spawnattr_setsigmask(&setup.attributes, &none));
  check(posix_spawnattr_setsigdefault(&setup.attributes, &all));
  check(posix_spawnattr_setflags(
      &setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  if (error != 0) {
    closeAll();
    Fail("setup", error);
  }

  char shell[] = "/bin/sh";
  std::string script = kScriptFileName;
  char* argv[] = {shell, script.data(), nullptr};
  // The program's environment, for what the script starts, but with a PATH
  // of the system's folders only: no file of the program's folder, nor of any
  // other the user's PATH names, stands in for a command of the script.
  char path[] = "PATH=/usr/bin:/bin";
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::strncmp(*variable, "PATH=", 5) != 0) environment.push_back(*variable);
  environment.push_back(path);
  environment.push_back(nullptr);
  pid_t pid = -1;
  error = posix_spawn(&pid, shell, actions, &setup.attributes, argv, environment.data());
  ::close(pipeCopy);
  ::close(lockCopy);
  if (error != 0) {
    ::close(writeEnd);
    Fail(shell, error);
  }
  return {pid, writeEnd};
}

void StartScriptHeldUntilExit(const TAppFolder& folder) {
  // The write end is never closed here: the kernel closes it when the process
  // ends, and only then does the script go on. Nobody waits for the script;
  // it outlives the program.
  [[maybe_unused]] const TStartedScript started = StartReplacementScript(folder);
}

}  // namespace bw
