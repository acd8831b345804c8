#pragma once
// The desktop's file manager and browser through xdg-open, and the
// power-off through systemd. A root run for a user opens folders and
// addresses as that user, in that user's desktop session.
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/invoking_user.h"
#include "platform/shell.h"

namespace bw {

class TXdgShell : public IShell {
 public:
  explicit TXdgShell(std::string program = "xdg-open",
                     std::optional<TInvokingUser> runAs = std::nullopt)
      : program_(std::move(program)), runAs_(std::move(runAs)) {}
  void OpenFolder(const std::string& path) override;
  void OpenAddress(const std::string& address) override;

 private:
  void Start(const std::vector<std::string>& arguments) const;

  std::string program_;
  std::optional<TInvokingUser> runAs_;
};

class TSystemdPower : public IPowerControl {
 public:
  void PowerOff() override;
};

// The argument vectors started by the two classes above.
std::vector<std::string> OpenFolderArguments(const std::string& program, const std::string& path);
std::vector<std::string> OpenAddressArguments(const std::string& program,
                                              const std::string& address);
std::vector<std::string> PowerOffArguments();

// The environment of a program started for the user: this one ("NAME=value"
// entries) with the user's HOME, USER and LOGNAME, and the user's runtime
// folder and session bus where this one has none (sudo and pkexec drop them).
// `runtimeFolder` is the user's /run/user/<id> when it exists, else empty.
std::vector<std::string> UserEnvironment(const std::vector<std::string>& current,
                                         const TInvokingUser& user,
                                         const std::string& runtimeFolder);

// Starts the program (searched on the PATH of `environment`) as the user,
// with the user's groups, in the user's home folder; -1 when it could not be
// started. The caller waits for the returned process.
pid_t SpawnAsUser(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const TInvokingUser& user);

}  // namespace bw
