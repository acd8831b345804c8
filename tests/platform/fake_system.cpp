/*
 * Builds a throwaway copy of the system locations the drive code reads: a sysfs tree, a udev
 * folder, a mount table and a device-node folder, all under one temporary folder. The constructor
 * creates the empty skeleton. The Add methods put each device folder under devices/ and pass it to
 * Register, which writes the dev, size and ro files and links the folder from class/block by name
 * and from dev/block by major:minor. Later calls find a device through DeviceDir, so a device must
 * be added before partitions, attributes or slave links name it. Paths hands the four locations to
 * the code under test.
 */
#include "platform/fake_system.h"

#include <filesystem>
#include <fstream>

namespace bw::test {

namespace fs = std::filesystem;

// sys_ and mountInfo_ are built from root_, which works because root_ is declared before them and
// members are initialised in declaration order.
TFakeSystem::TFakeSystem() : sys_(root_ / "sys"), mountInfo_(root_ / "mountinfo") {
  fs::create_directories(fs::path(sys_) / "class" / "block");
  fs::create_directories(fs::path(sys_) / "dev" / "block");
  fs::create_directories(root_ / "udev");
  fs::create_directories(root_ / "devnodes");
  // An empty mount table exists from the start, so readers see no mounts rather than a missing
  // file.
  WriteFile(mountInfo_, "");
}

// Node builds its paths under devRoot, but no node files are ever created there.
TSystemPaths TFakeSystem::Paths() const {
  TSystemPaths paths;
  paths.sysRoot = sys_;
  paths.udevData = root_ / "udev";
  paths.mountInfo = mountInfo_;
  paths.devRoot = root_ / "devnodes";
  return paths;
}

std::string TFakeSystem::DeviceDir(const std::string& name) const {
  // canonical follows the class/block link to the real device folder, and it throws if no device
  // of that name was registered.
  return fs::canonical(fs::path(sys_) / "class" / "block" / name).string();
}

void TFakeSystem::Register(const std::string& name, const std::string& dir, unsigned major, unsigned minor,
                           uint64_t sectors) {
  // Register is only called on a fresh folder. create_directory_symlink throws if a link already
  // exists, so each name and each major:minor can be registered only once.
  fs::create_directories(fs::path(dir) / "holders");
  fs::create_directories(fs::path(dir) / "slaves");
  // For example, major 8 and minor 17 give "8:17".
  WriteFile(fs::path(dir) / "dev", std::to_string(major) + ":" + std::to_string(minor) + "\n");
  WriteFile(fs::path(dir) / "size", std::to_string(sectors) + "\n");
  WriteFile(fs::path(dir) / "ro", "0\n");
  const fs::path relative = fs::relative(dir, sys_);
  // The link target is relative, and "../.." climbs from class/block or dev/block back to sys_.
  // For example, devices/virtual/block/dm-0 gives ../../devices/virtual/block/dm-0.
  fs::create_directory_symlink(fs::path("../..") / relative, fs::path(sys_) / "class" / "block" / name);
  fs::create_directory_symlink(fs::path("../..") / relative,
                               fs::path(sys_) / "dev" / "block" /
                                   (std::to_string(major) + ":" + std::to_string(minor)));
}

void TFakeSystem::AddDisk(const std::string& name, unsigned major, unsigned minor, uint64_t sectors,
                          const std::string& vendor, const std::string& model) {
  // Every disk sits under the same fixed controller path.
  const std::string dir = sys_ + "/devices/pci0000:00/0000:00:14.0/host0/block/" + name;
  Register(name, dir, major, minor, sectors);
  // sysfs pads these fields with spaces.
  if (!vendor.empty()) WriteFile(dir + "/device/vendor", vendor + "    \n");
  if (!model.empty()) WriteFile(dir + "/device/model", model + "    \n");
}

void TFakeSystem::AddPartition(const std::string& disk, const std::string& name, int number, unsigned major,
                               unsigned minor, uint64_t sectors) {
  // The partition folder is nested inside the disk's resolved folder, so the disk must have been
  // added first.
  const std::string dir = DeviceDir(disk) + "/" + name;
  Register(name, dir, major, minor, sectors);
  // Only partitions get this file, and it holds the partition number.
  WriteFile(dir + "/partition", std::to_string(number) + "\n");
}

void TFakeSystem::AddVirtual(const std::string& name, unsigned major, unsigned minor, uint64_t sectors) {
  // Virtual devices get no device/ folder, so they have no vendor or model.
  Register(name, sys_ + "/devices/virtual/block/" + name, major, minor, sectors);
}

void TFakeSystem::SetAttribute(const std::string& name, const std::string& relative,
                               const std::string& value) {
  // relative may reach into a subfolder, as "loop/backing_file" does.
  WriteFile(fs::path(DeviceDir(name)) / relative, value + "\n");
}

void TFakeSystem::AddSlave(const std::string& upper, const std::string& lower) {
  const fs::path upperDir = DeviceDir(upper), lowerDir = DeviceDir(lower);
  // Each link is relative to the folder that holds it, so the tree can be walked from either end.
  fs::create_directory_symlink(fs::relative(lowerDir, upperDir / "slaves"), upperDir / "slaves" / lower);
  fs::create_directory_symlink(fs::relative(upperDir, lowerDir / "holders"), lowerDir / "holders" / upper);
}

void TFakeSystem::AddMount(unsigned major, unsigned minor, const std::string& mountPoint,
                           const std::string& fsType, const std::string& source, const std::string& options) {
  std::ofstream out(mountInfo_, std::ios::app);
  // Ids start at 20 and rise by one per mount. The same id also fills the shared: field.
  const int id = mountId_++;
  // mountinfo writes a space inside a field as \040.
  std::string point;
  // Only spaces are escaped; for example "/media/My Card" becomes "/media/My\040Card".
  for (char c : mountPoint) point += c == ' ' ? std::string("\\040") : std::string(1, c);
  // Fields in order: id, parent 1, major:minor, root "/", mount point, mount options plus
  // relatime, one optional field, the "-" separator, file-system type, source, and the file
  // system's own options. The same options string fills both option fields.
  out << id << " 1 " << major << ":" << minor << " / " << point << " " << options
      << ",relatime shared:" << id << " - " << fsType << " " << source << " " << options << "\n";
}

void TFakeSystem::AddUdevRecord(unsigned major, unsigned minor, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // A block device 8:17 gets the file udev/b8:17, one given line per text line.
  WriteFile(root_ / ("udev/b" + std::to_string(major) + ":" + std::to_string(minor)), text);
}

}  // namespace bw::test
