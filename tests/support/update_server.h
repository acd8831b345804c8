#pragma once
// The update tests' HTTP server (tests/update/update_server.py) on a loopback
// port, serving the files of a folder the test fills; stopped with the object.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace bw::test {

class TUpdateServer {
 public:
  TUpdateServer() {
    // The server and the program under test talk past any proxy.
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    std::filesystem::create_directories(Root());
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string python = "python3";
    std::string script = BW_UPDATE_SERVER_SCRIPT;
    std::string root = Root();
    std::string log = LogPath();
    char* argv[] = {python.data(), script.data(), root.data(), log.data(), nullptr};
    const int error = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (error != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start python3 for the update server");
    }
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the update server did not tell its port");
  }
  ~TUpdateServer() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  TUpdateServer(const TUpdateServer&) = delete;
  TUpdateServer& operator=(const TUpdateServer&) = delete;

  std::string Root() const { return folder_ / "root"; }
  std::string LogPath() const { return folder_ / "requests.log"; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string Address(const std::string& path) const { return Base() + path; }

  // Serves `content` at `path` (below the root), answered as `how` says
  // (see update_server.py).
  void Serve(const std::string& path, const std::string& content, const std::string& how = "") {
    WriteFile(Root() + "/" + path, content);
    if (!how.empty()) WriteFile(Root() + "/" + path + ".how", how);
  }
  void Redirect(const std::string& path, const std::string& to) {
    WriteFile(Root() + "/" + path + ".redirect", to);
  }

  // The paths asked for, in order.
  std::vector<std::string> Requests() const { return Column(0); }
  std::vector<std::string> UserAgents() const { return Column(1); }
  std::vector<std::string> AcceptEncodings() const { return Column(2); }

 private:
  std::vector<std::string> Column(size_t index) const {
    std::vector<std::string> values;
    std::ifstream log(LogPath());
    for (std::string line; std::getline(log, line);) {
      size_t start = 0;
      for (size_t i = 0; i < index; ++i) start = line.find('\t', start) + 1;
      values.push_back(line.substr(start, line.find('\t', start) - start));
    }
    return values;
  }

  TTempFolder folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace bw::test
