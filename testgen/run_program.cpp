/*
 * Finds a helper program on the search path and runs it through posix_spawn, with stdin read from
 * /dev/null and stdout and stderr merged into one pipe. It collects everything the program writes
 * until the pipe closes, then waits for the exit status and throws on anything but a normal exit
 * with 0. The child's environment is the caller's extra entries plus MTOOLS_SKIP_CHECK=1, followed
 * by each parent entry whose name those do not already set. HaveProgram runs the same lookup
 * without starting anything.
 */
#include "testgen/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace bw::testgen {

namespace {

// A name containing a slash is returned as given, without checking it. Otherwise each PATH folder
// is tried in order, then /usr/sbin and /sbin, and the first executable candidate wins; the result
// is empty when none is found. Empty PATH entries are skipped, so "a::b" tries only a and b.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  path += ":/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find(':', start), path.size());
    const std::string folder = path.substr(start, end - start);
    if (!folder.empty()) {
      const std::string candidate = folder + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

bool HaveProgram(const std::string& name) { return !FindProgram(name).empty(); }

std::string RunProgram(const std::vector<std::string>& argv,
                       const std::vector<std::string>& extraEnvironment) {
  if (argv.empty()) throw std::invalid_argument("RunProgram needs a program name");
  const std::string program = FindProgram(argv[0]);
  if (program.empty())
    throw std::runtime_error(argv[0] + " was not found; install dosfstools and mtools");

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment = extraEnvironment;
  environment.emplace_back("MTOOLS_SKIP_CHECK=1");
  // Names are compared including the '=': for "PATH=/x" the first five characters "PATH=" are
  // matched, so an extra "PATH=..." hides the parent's PATH while "PATHX=..." does not.
  auto overridden = [&](const char* entry) {
    const char* equals = std::strchr(entry, '=');
    const size_t nameLength = equals ? static_cast<size_t>(equals - entry) + 1 : std::strlen(entry);
    for (const std::string& e : environment)
      if (e.compare(0, nameLength, entry, nameLength) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed, or the read loop below would never see end
  // of file once the child exits.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    // Only reads interrupted by a signal are retried; end of file or any other error ends the loop
    // with what was read so far.
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got > 0)
      output.append(buffer, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR)
      break;
  }
  close(pipeFds[0]);
  int status = 0;
  // The child is reaped only after its output has been drained, so a child that fills the pipe
  // cannot block while the parent waits on it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code, so the message then shows -1 as its status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& arg : argv) command += (command.empty() ? "" : " ") + arg;
    throw std::runtime_error(command + " failed (status " +
                             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                             "): " + output);
  }
  return output;
}

}  // namespace bw::testgen
