#include "platform/posix_shell.h"

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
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
void CollectInTheBackground(pid_t pid) {
  if (pid < 0) return;
  std::thread([pid] { Wait(pid); }).detach();
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

void SetEntry(std::vector<std::string>& entries, std::string_view name, const std::string& value,
              bool onlyWhenMissing) {
  for (std::string& entry : entries) {
    if (NameOf(entry) != name) continue;
    if (!onlyWhenMissing) entry = std::string(name) + "=" + value;
    return;
  }
  entries.push_back(std::string(name) + "=" + value);
}

// The program's full path along the PATH of the environment; empty when none
// is found. A name with a slash is taken as it is.
std::string FindProgram(const std::string& name, const std::vector<std::string>& environment) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& entry : environment)
    if (NameOf(entry) == "PATH") path = entry.substr(5);
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find(':', start), path.size());
    const std::string folder = path.substr(start, end - start);
    // Only absolute folders: a relative one would depend on where the child starts.
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/" + name;
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          (info.st_mode & 0111) != 0)
        return candidate;
    }
    start = end + 1;
  }
  return {};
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

std::vector<std::string> UserEnvironment(const std::vector<std::string>& current,
                                         const TInvokingUser& user,
                                         const std::string& runtimeFolder) {
  std::vector<std::string> entries = current;
  SetEntry(entries, "HOME", user.home, false);
  SetEntry(entries, "USER", user.name, false);
  SetEntry(entries, "LOGNAME", user.name, false);
  if (!runtimeFolder.empty()) {
    SetEntry(entries, "XDG_RUNTIME_DIR", runtimeFolder, true);
    SetEntry(entries, "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtimeFolder + "/bus", true);
  }
  return entries;
}

pid_t SpawnAsUser(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const TInvokingUser& user) {
  if (arguments.empty()) return -1;
  // Everything the child needs is prepared here: between fork and exec a
  // threaded program may only make plain system calls.
  const std::string program = FindProgram(arguments[0], environment);
  if (program.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  int groupCount = 64;
  std::vector<gid_t> groups(static_cast<size_t>(groupCount));
  while (::getgrouplist(user.name.c_str(), user.owner.gid, groups.data(), &groupCount) < 0) {
    groups.resize(static_cast<size_t>(groupCount) * 2 + 1);
    groupCount = static_cast<int>(groups.size());
  }
  const uid_t uid = user.owner.uid;
  const gid_t gid = user.owner.gid;
  const char* home = user.home.c_str();

  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: default signal handling, nothing blocked, then the user's
  // groups and ids for good; it never runs the program with root's rights.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
  if (::setgroups(static_cast<size_t>(groupCount), groups.data()) != 0 ||
      ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0 || ::getuid() != uid ||
      ::geteuid() != uid || (uid != 0 && ::setuid(0) == 0))
    ::_exit(127);
  if (::chdir(home) != 0 && ::chdir("/") != 0) ::_exit(127);
  ::execve(program.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

void TXdgShell::Start(const std::vector<std::string>& arguments) const {
  if (!runAs_) {
    CollectInTheBackground(Spawn(arguments));
    return;
  }
  const std::string runtimeFolder = "/run/user/" + std::to_string(runAs_->owner.uid);
  std::error_code ignored;
  const bool haveRuntime = std::filesystem::is_directory(runtimeFolder, ignored);
  CollectInTheBackground(SpawnAsUser(
      arguments, UserEnvironment(CurrentEnvironment(), *runAs_, haveRuntime ? runtimeFolder : ""),
      *runAs_));
}

void TXdgShell::OpenFolder(const std::string& path) { Start(OpenFolderArguments(program_, path)); }

void TXdgShell::OpenAddress(const std::string& address) {
  Start(OpenAddressArguments(program_, address));
}

void TSystemdPower::PowerOff() {
  // systemctl returns once the power-off is queued; running programs then
  // get the usual terminate signal.
  const pid_t pid = Spawn(PowerOffArguments());
  if (pid >= 0) Wait(pid);
}

}  // namespace bw
