#pragma once
// The desktop's file manager and browser through xdg-open, and the
// power-off through systemd.
#include <string>
#include <utility>
#include <vector>

#include "platform/shell.h"

namespace bw {

class TXdgShell : public IShell {
 public:
  explicit TXdgShell(std::string program = "xdg-open") : program_(std::move(program)) {}
  void OpenFolder(const std::string& path) override;
  void OpenAddress(const std::string& address) override;

 private:
  std::string program_;
};

class TSystemdPower : public IPowerControl {
 public:
  void PowerOff() override;
};

// The argument vectors started by the two classes above.
std::vector<std::string> OpenFolderArguments(const std::string& program, const std::string& path);
std::vector<std::string> OpenAddressArguments(const std::string& program, const std::string& address);
std::vector<std::string> PowerOffArguments();

}  // namespace bw
