#pragma once
// What the checks before a scan ask of the system: where a folder lies, what
// is mounted, which device holds a path. Tests put a fake in its place.
#include <string>

namespace bw {

class ISystemQueries {
 public:
  virtual ~ISystemQueries() = default;
  // Files written into folder would reach the scanned source (a block device,
  // or an image file through the loop devices it backs).
  virtual bool FolderIsOnVolume(const std::string& folder, const std::string& source) = 0;
  // The source, or something built on it, is mounted read-write.
  virtual bool IsMountedReadWrite(const std::string& source) = 0;
  // The device holding path, for messages ("/dev/sda2"); empty when unknown.
  virtual std::string DeviceHoldingPath(const std::string& path) = 0;
};

}  // namespace bw
