#pragma once
// Where the platform layer looks for the system's view of its block devices.
// Tests point these at trees they build themselves.
#include <string>

namespace bw {

struct TSystemPaths {
  std::string sysRoot = "/sys";
  std::string udevData = "/run/udev/data";
  std::string mountInfo = "/proc/self/mountinfo";
  // Device nodes are named devRoot + "/" + kernel name.
  std::string devRoot = "/dev";
};

}  // namespace bw
