#pragma once
// Opening a folder in the desktop's file manager or an address in the
// browser, and powering the machine off. Programs are started directly with
// an argument vector, never through a shell command line.
#include <string>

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

}  // namespace bw
