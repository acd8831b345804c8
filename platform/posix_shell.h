#pragma once
// The desktop's file manager through xdg-open, and the power-off through
// systemd.
#include <string>
#include <utility>
#include <vector>

#include "platform/shell.h"

namespace bw {

class TXdgShell : public IShell {
 public:
  explicit TXdgShell(std::string program = "xdg-open") : program_(std::move(program)) {}
  void OpenFolder(const std::string& path) override;

 private:
  std::string program_;
};

class TSystemdPower : public IPowerControl {
 public:
  void PowerOff() override;
};

// The argument vectors started by the two classes above.
std::vector<std::string> OpenFolderArguments(const std::string& program, const std::string& path);
std::vector<std::string> PowerOffArguments();

}  // namespace bw
