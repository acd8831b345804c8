#pragma once
// File-system type and label of a volume, for the drive list: read from the
// device itself where it can be opened, else from the udev database.
#include <string>

namespace bw {

struct TFileSystemInfo {
  std::string type;   // "vfat", "ext4", ... empty when unknown
  std::string label;  // empty when none or unknown
};

// Reads the device's signatures (read-only). Empty when the device can't be
// opened or the build has no probing library.
TFileSystemInfo ProbeDevice(const std::string& devicePath);

// The udev database record "b<major>:<minor>" under udevData.
TFileSystemInfo ReadUdevRecord(const std::string& udevData, unsigned major, unsigned minor);

}  // namespace bw
