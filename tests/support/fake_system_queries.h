#pragma once
// System answers prepared by the test, with a record of what was asked.
#include <string>
#include <vector>

#include "platform/system_queries.h"

namespace bw::test {

class TFakeSystemQueries : public ISystemQueries {
 public:
  bool FolderIsOnVolume(const std::string& folder, const std::string& source) override {
    sameVolumeChecks.push_back(folder + " on " + source);
    return sameVolume;
  }
  bool IsMountedReadWrite(const std::string&) override { return mountedReadWrite; }
  std::string DeviceHoldingPath(const std::string&) override { return holdingDevice; }

  bool sameVolume = false;
  bool mountedReadWrite = false;
  std::string holdingDevice = "/dev/sda2";
  std::vector<std::string> sameVolumeChecks;
};

}  // namespace bw::test
