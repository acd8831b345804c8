#include "platform/same_volume.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <deque>
#include <filesystem>
#include <set>

#include "platform/mount_table.h"
#include "platform/sysfs_block.h"

namespace bw {

namespace fs = std::filesystem;

namespace {

// The path itself, or the nearest parent that exists (a folder about to be
// created lands on the volume of that parent).
bool StatNearestExisting(const std::string& path, struct stat& info, fs::path& existing) {
  std::error_code error;
  fs::path current = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), error);
  if (error) return false;
  for (;;) {
    if (::stat(current.c_str(), &info) == 0) {
      existing = current;
      return true;
    }
    if (!current.has_relative_path()) return false;  // even "/" failed
    current = current.parent_path();
  }
}

// The mount a path lies in: the deepest mount point above it, preferring
// mounts whose device number is the path's.
const TMountEntry* MountHolding(const std::vector<TMountEntry>& mounts, const fs::path& existing,
                                dev_t device) {
  std::error_code error;
  const std::string path = fs::weakly_canonical(existing, error).string();
  const TMountEntry* best[2] = {nullptr, nullptr};  // [matches device number]
  for (const TMountEntry& mount : mounts) {
    const std::string& point = mount.mountPoint;
    if (!(point == "/" || path == point || path.rfind(point + "/", 0) == 0)) continue;
    const bool matches = mount.major == ::major(device) && mount.minor == ::minor(device);
    const TMountEntry*& slot = best[matches ? 1 : 0];
    // Deeper mount points win; of equal ones the later mount covers the earlier.
    if (!slot || point.size() >= slot->mountPoint.size()) slot = &mount;
  }
  return best[1] ? best[1] : best[0];
}

struct THolding {
  std::string name;    // block device name, empty when none
  std::string source;  // mount source when there is no block device
};

THolding HoldingDevice(const TSysBlock& sys, const std::string& path) {
  struct stat info {};
  fs::path existing;
  if (!StatNearestExisting(path, info, existing)) return {};
  if (std::string name = sys.NameOf(info.st_dev); !name.empty()) return {name, {}};
  // btrfs and the like give files their own device numbers: the mount
  // source names the device.
  const std::vector<TMountEntry> mounts = ReadMountTable(sys.Paths().mountInfo);
  const TMountEntry* mount = MountHolding(mounts, existing, info.st_dev);
  if (!mount) return {};
  if (std::string name = sys.NameOfPath(mount->source); !name.empty()) return {name, {}};
  return {{}, mount->source};
}

// Every device whose blocks a write to `name` can reach: the device, what it
// is built on (device-mapper and md slaves, the volume holding a loop's
// image file), and the whole disks of all of them.
std::set<std::string> Foundations(const TSysBlock& sys, const std::string& name) {
  std::set<std::string> seen{name};
  std::deque<std::string> queue{name};
  while (!queue.empty()) {
    const std::string current = queue.front();
    queue.pop_front();
    std::vector<std::string> below = sys.Slaves(current);
    if (const std::string parent = sys.Parent(current); !parent.empty()) below.push_back(parent);
    if (const std::string image = sys.Attribute(current, "loop/backing_file"); !image.empty())
      if (const std::string holder = HoldingDevice(sys, image).name; !holder.empty()) below.push_back(holder);
    for (const std::string& next : below)
      if (seen.insert(next).second) queue.push_back(next);
  }
  return seen;
}

// The device and every device built on it (partitions, mappings), which all
// write to it.
std::set<std::string> BuiltOn(const TSysBlock& sys, const std::string& name) {
  std::set<std::string> seen{name};
  std::deque<std::string> queue{name};
  while (!queue.empty()) {
    const std::string current = queue.front();
    queue.pop_front();
    std::vector<std::string> above = sys.Holders(current);
    for (const std::string& partition : sys.Partitions(current)) above.push_back(partition);
    for (const std::string& next : above)
      if (seen.insert(next).second) queue.push_back(next);
  }
  return seen;
}

// The devices a scan of `sourcePath` reads: the block device itself, or for
// an image file every loop device it backs (writing into a mounted loop
// device writes into the image).
std::set<std::string> ScannedDevices(const TSysBlock& sys, const std::string& sourcePath) {
  if (std::string name = sys.NameOfPath(sourcePath); !name.empty()) return {name};
  const std::vector<std::string> loops = LoopDevicesBackedBy(sourcePath, sys.Paths());
  return {loops.begin(), loops.end()};
}

}  // namespace

std::vector<std::string> LoopDevicesBackedBy(const std::string& imagePath, const TSystemPaths& paths) {
  struct stat image {};
  if (::stat(imagePath.c_str(), &image) != 0 || !S_ISREG(image.st_mode)) return {};
  const TSysBlock sys(paths);
  std::vector<std::string> loops;
  for (const std::string& name : sys.Names()) {
    const std::string backing = sys.Attribute(name, "loop/backing_file");
    if (backing.empty()) continue;
    // The same file, however it was named when it was attached.
    struct stat info {};
    if (::stat(backing.c_str(), &info) == 0 && info.st_dev == image.st_dev && info.st_ino == image.st_ino)
      loops.push_back(name);
  }
  return loops;
}

bool FolderIsOnVolume(const std::string& folder, const std::string& scannedDevicePath,
                      const TSystemPaths& paths) {
  const TSysBlock sys(paths);
  const std::set<std::string> scanned = ScannedDevices(sys, scannedDevicePath);
  if (scanned.empty()) return false;
  const std::string holder = HoldingDevice(sys, folder).name;
  if (holder.empty()) return false;
  for (const std::string& device : Foundations(sys, holder))
    if (scanned.count(device)) return true;
  return false;
}

std::string DeviceNameHoldingPath(const std::string& path, const TSystemPaths& paths) {
  const TSysBlock sys(paths);
  const THolding holding = HoldingDevice(sys, path);
  return holding.name.empty() ? holding.source : sys.DevicePath(holding.name);
}

bool IsMountedReadWrite(const std::string& devicePath, const TSystemPaths& paths) {
  const TSysBlock sys(paths);
  std::set<std::string> writers;
  for (const std::string& device : ScannedDevices(sys, devicePath)) writers.merge(BuiltOn(sys, device));
  if (writers.empty()) return false;
  for (const TMountEntry& mount : ReadMountTable(paths.mountInfo)) {
    if (!IsReadWrite(mount)) continue;
    std::string name = sys.NameOf(mount.major, mount.minor);
    if (name.empty() && mount.source.rfind("/", 0) == 0) name = sys.NameOfPath(mount.source);
    if (!name.empty() && writers.count(name)) return true;
  }
  return false;
}

}  // namespace bw
