#pragma once
// A made-up machine for the drive table: a sysfs tree laid out as the kernel
// lays it out (device folders, class/block and dev/block links, slaves and
// holders), a udev database, a mount table and a folder of device nodes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_paths.h"
#include "support/temp_folder.h"

namespace bw::test {

class TFakeSystem {
 public:
  TFakeSystem();

  TSystemPaths Paths() const;
  std::string Node(const std::string& name) const { return Paths().devRoot + "/" + name; }

  // A disk behind a controller; vendor/model go into device/.
  void AddDisk(const std::string& name, unsigned major, unsigned minor, uint64_t sectors,
               const std::string& vendor = {}, const std::string& model = {});
  void AddPartition(const std::string& disk, const std::string& name, int number, unsigned major,
                    unsigned minor, uint64_t sectors);
  // loop, dm, md, ram, zram: not backed by hardware.
  void AddVirtual(const std::string& name, unsigned major, unsigned minor, uint64_t sectors);
  void SetAttribute(const std::string& name, const std::string& relative, const std::string& value);
  // `upper` is built on `lower` (lower/holders/upper and upper/slaves/lower).
  void AddSlave(const std::string& upper, const std::string& lower);
  void AddMount(unsigned major, unsigned minor, const std::string& mountPoint, const std::string& fsType,
                const std::string& source, const std::string& options = "rw");
  void AddUdevRecord(unsigned major, unsigned minor, const std::vector<std::string>& lines);

 private:
  std::string DeviceDir(const std::string& name) const;
  void Register(const std::string& name, const std::string& dir, unsigned major, unsigned minor,
                uint64_t sectors);

  TTempFolder root_;
  std::string sys_;
  std::string mountInfo_;
  int mountId_ = 20;
};

}  // namespace bw::test
