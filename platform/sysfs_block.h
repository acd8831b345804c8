#pragma once
// The kernel's list of block devices as sysfs shows it: names, partitions,
// the devices a mapping is built on (slaves) and those built on a device
// (holders). Reads only; a missing attribute reads as empty.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system_paths.h"

namespace bw {

class TSysBlock {
 public:
  explicit TSysBlock(const TSystemPaths& paths) : paths_(paths) {}

  // Every block device name, in natural order.
  std::vector<std::string> Names() const;
  bool Exists(const std::string& name) const;
  // A sysfs attribute of the device ("size", "loop/backing_file"), with
  // trailing white space removed; empty when it can't be read.
  std::string Attribute(const std::string& name, const std::string& relative) const;
  bool HasAttribute(const std::string& name, const std::string& relative) const;

  bool IsPartition(const std::string& name) const;
  // The whole disk of a partition; empty for anything else.
  std::string Parent(const std::string& name) const;
  // Partitions of a whole disk, by partition number.
  std::vector<std::string> Partitions(const std::string& name) const;
  // Devices this one is built on, and devices built on this one.
  std::vector<std::string> Slaves(const std::string& name) const;
  std::vector<std::string> Holders(const std::string& name) const;
  // Not backed by hardware: loop, device-mapper, md, zram, nbd, ...
  bool IsVirtual(const std::string& name) const;

  bool DeviceNumbers(const std::string& name, unsigned& major, unsigned& minor) const;
  // The name of a device number; empty when it is no block device.
  std::string NameOf(unsigned major, unsigned minor) const;
  std::string NameOf(dev_t device) const;
  // The name of a device node path (also through symlinks); empty when the
  // path is no block device.
  std::string NameOfPath(const std::string& devicePath) const;
  uint64_t SizeBytes(const std::string& name) const;
  std::string DevicePath(const std::string& name) const { return paths_.devRoot + "/" + name; }

  const TSystemPaths& Paths() const { return paths_; }

 private:
  std::filesystem::path Dir(const std::string& name) const;
  std::vector<std::string> Links(const std::string& name, const char* folder) const;

  TSystemPaths paths_;
};

}  // namespace bw
