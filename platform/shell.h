#pragma once
// Opening a folder in the desktop's file manager or an address in the
// browser, and powering the machine off. Programs are started directly with
// an argument vector, never through a shell command line.
#include <string>
#include <utility>
#include <vector>

namespace bw {

class IShell {
 public:
  virtual ~IShell() = default;
  // Failures are ignored: the pictures are saved either way.
  virtual void OpenFolder(const std::string& path) = 0;
  // A web address, handed over unchanged. Shells that only know folders
  // (the command line, the job's fakes) ignore it.
  virtual void OpenAddress(const std::string& /*address*/) {}
};

class IPowerControl {
 public:
  virtual ~IPowerControl() = default;
  // Asks for an orderly power-off; failures are ignored.
  virtual void PowerOff() = 0;
};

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
std::vector<std::string> OpenAddressArguments(const std::string& program,
                                              const std::string& address);
std::vector<std::string> PowerOffArguments();

}  // namespace bw
