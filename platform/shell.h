#pragma once
// What a scan asks of the desktop at its end: opening a folder in the file
// manager, and powering the machine off. Implementations start programs
// directly with an argument vector, never through a shell command line.
#include <string>

namespace bw {

class IShell {
 public:
  virtual ~IShell() = default;
  // Failures are ignored: the pictures are saved either way.
  virtual void OpenFolder(const std::string& path) = 0;
};

class IPowerControl {
 public:
  virtual ~IPowerControl() = default;
  // Asks for an orderly power-off; failures are ignored.
  virtual void PowerOff() = 0;
};

}  // namespace bw
