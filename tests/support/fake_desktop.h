#pragma once
// A shell and a power switch that only record what they were asked: no test
// opens a window or powers the machine off.
#include <string>
#include <vector>

#include "platform/shell.h"

namespace bw::test {

class TRecordingShell : public IShell {
 public:
  void OpenFolder(const std::string& path) override { opened.push_back(path); }
  std::vector<std::string> opened;
};

class TRecordingPower : public IPowerControl {
 public:
  void PowerOff() override { ++powerOffs; }
  int powerOffs = 0;
};

}  // namespace bw::test
