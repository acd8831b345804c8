#include "platform/posix_shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

extern char** environ;

namespace bw {

namespace {

// Starts argv[0] (searched on PATH) with the given arguments; -1 when it
// could not be started. The child starts with default signal handling and
// nothing blocked, whatever this program has set up for itself.
pid_t Spawn(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return -1;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

// The opener may stay until the file manager or browser closes: it is
// collected in the background so no zombie is left and the caller does not
// wait.
void StartWithoutWaiting(const std::vector<std::string>& arguments) {
  const pid_t pid = Spawn(arguments);
  if (pid < 0) return;
  std::thread([pid] { Wait(pid); }).detach();
}

}  // namespace

std::vector<std::string> OpenFolderArguments(const std::string& program, const std::string& path) {
  // An absolute path can't be taken for an option of the opener.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return {program, error ? path : absolute.string()};
}

std::vector<std::string> OpenAddressArguments(const std::string& program,
                                              const std::string& address) {
  return {program, address};
}

std::vector<std::string> PowerOffArguments() { return {"systemctl", "poweroff"}; }

void TXdgShell::OpenFolder(const std::string& path) {
  StartWithoutWaiting(OpenFolderArguments(program_, path));
}

void TXdgShell::OpenAddress(const std::string& address) {
  StartWithoutWaiting(OpenAddressArguments(program_, address));
}

void TSystemdPower::PowerOff() {
  // systemctl returns once the power-off is queued; running programs then
  // get the usual terminate signal.
  const pid_t pid = Spawn(PowerOffArguments());
  if (pid >= 0) Wait(pid);
}

}  // namespace bw
