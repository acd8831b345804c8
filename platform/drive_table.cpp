#include "platform/drive_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <set>

#include "platform/file_system_probe.h"
#include "platform/mount_table.h"
#include "platform/sysfs_block.h"

namespace bw {

namespace {

constexpr char kFirstLetter = 'D';
constexpr char kLastLetter = 'Z';
constexpr char kRootLetter = 'C';

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Collapses the padding sysfs keeps in vendor and model fields.
std::string Tidy(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ') {
      space = !out.empty();
    } else {
      if (space) out.push_back(' ');
      space = false;
      out.push_back(c);
    }
  }
  return out;
}

// What the disk calls itself: "SanDisk Ultra". Numeric bus vendor ids
// ("0x1af4") and the generic "ATA" say nothing to a user and are left out.
std::string HardwareName(const TSysBlock& sys, const std::string& disk) {
  std::string vendor = Tidy(sys.Attribute(disk, "device/vendor"));
  if (StartsWith(vendor, "0x") || vendor == "ATA") vendor.clear();
  std::string model = Tidy(sys.Attribute(disk, "device/model"));
  if (model.empty()) model = Tidy(sys.Attribute(disk, "device/name"));  // memory cards
  if (vendor.empty()) return model;
  if (model.empty() || StartsWith(model, vendor.c_str())) return model.empty() ? vendor : model;
  return vendor + " " + model;
}

// Sizes with one decimal, in GB (10^9 bytes); below 1 GB in MB.
std::string FormatSize(uint64_t bytes) {
  if (bytes == 0) return {};
  const bool gigabytes = bytes >= 1'000'000'000ull;
  const uint64_t unit = gigabytes ? 100'000'000ull : 100'000ull;  // a tenth
  const uint64_t tenths = (bytes + unit / 2) / unit;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (gigabytes ? " GB" : " MB");
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TFileSystemInfo FileSystemOf(const TSysBlock& sys, const TDrive& drive) {
  TFileSystemInfo info = ProbeDevice(drive.devicePath);
  if (info.type.empty()) info = ReadUdevRecord(sys.Paths().udevData, drive.major, drive.minor);
  return info;
}

// A squashfs image begins with "hsqs"; used when nothing else names the type.
bool BackingFileIsSquashfs(const std::string& backingFile, uint64_t offset) {
  const int fd = ::open(backingFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4] = {};
  const bool found = ::pread(fd, magic, sizeof magic, static_cast<off_t>(offset)) == sizeof magic &&
                     std::memcmp(magic, "hsqs", 4) == 0;
  ::close(fd);
  return found;
}

// Packaged snapshots: read-only loops holding squashfs. Nothing to recover.
bool IsSnapshotLoop(const TSysBlock& sys, const std::string& name, const std::string& backingFile) {
  if (sys.Attribute(name, "ro") != "1") return false;
  unsigned major = 0, minor = 0;
  sys.DeviceNumbers(name, major, minor);
  TFileSystemInfo info = ProbeDevice(sys.DevicePath(name));
  if (info.type.empty()) info = ReadUdevRecord(sys.Paths().udevData, major, minor);
  if (!info.type.empty()) return info.type == "squashfs";
  uint64_t offset = 0;
  try {
    offset = std::stoull(sys.Attribute(name, "loop/offset"));
  } catch (const std::exception&) {
  }
  return BackingFileIsSquashfs(backingFile, offset);
}

TDrive Describe(const TSysBlock& sys, const std::string& name, const std::string& parent) {
  TDrive drive;
  drive.kernelName = name;
  drive.devicePath = sys.DevicePath(name);
  drive.wholeDisk = parent.empty();
  drive.parentKernelName = parent;
  sys.DeviceNumbers(name, drive.major, drive.minor);
  drive.sizeBytes = sys.SizeBytes(name);
  const std::string disk = parent.empty() ? name : parent;
  drive.backingFile = sys.Attribute(disk, "loop/backing_file");
  return drive;
}

std::string DisplayName(const TSysBlock& sys, const TDrive& drive) {
  const std::string disk = drive.wholeDisk ? drive.kernelName : drive.parentKernelName;
  TDisplayFields fields;
  fields.what = drive.backingFile.empty() ? HardwareName(sys, disk) : BaseName(drive.backingFile);
  fields.kernelName = drive.kernelName;
  fields.sizeBytes = drive.sizeBytes;
  const TFileSystemInfo fs = FileSystemOf(sys, drive);
  fields.fsType = fs.type;
  fields.label = fs.label;
  return DisplayName(fields, drive.letter);
}

// The device that "/" is mounted from, as sysfs names it.
std::string RootDeviceName(const TSysBlock& sys) {
  const std::vector<TMountEntry> mounts = ReadMountTable(sys.Paths().mountInfo);
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
    if (it->mountPoint != "/") continue;
    std::string name = sys.NameOf(it->major, it->minor);
    // File systems with their own device numbers (btrfs) name the device
    // only as the mount source.
    if (name.empty() && StartsWith(it->source, "/")) name = sys.NameOfPath(it->source);
    return name;
  }
  return {};
}

// The listed volume that holds the root file system, looking through the
// devices a mapping (LVM, encryption, RAID) is built on.
const TDrive* RootVolume(const TSysBlock& sys, const std::vector<TDrive>& listed) {
  const std::string root = RootDeviceName(sys);
  if (root.empty()) return nullptr;
  std::deque<std::string> queue{root};
  std::set<std::string> seen{root};
  while (!queue.empty()) {
    const std::string name = queue.front();
    queue.pop_front();
    for (const TDrive& drive : listed)
      if (drive.kernelName == name) return &drive;
    for (const std::string& slave : sys.Slaves(name))
      if (seen.insert(slave).second) queue.push_back(slave);
  }
  return nullptr;
}

// Listed volumes in letter order (before the root volume is taken out):
// whole disks in name order, each followed by its partitions, then loops.
std::vector<TDrive> ListVolumes(const TSysBlock& sys) {
  std::vector<TDrive> disks, loops;
  for (const std::string& name : sys.Names()) {
    if (StartsWith(name, "ram") || StartsWith(name, "zram")) continue;
    if (sys.IsPartition(name) || sys.Attribute(name, "hidden") == "1") continue;
    std::vector<TDrive>* into = &disks;
    if (StartsWith(name, "loop")) {
      const std::string backingFile = sys.Attribute(name, "loop/backing_file");
      if (backingFile.empty() || IsSnapshotLoop(sys, name, backingFile)) continue;
      into = &loops;
    } else if (sys.IsVirtual(name)) {
      continue;  // mappings (device-mapper, md, ...) show through their disks
    }
    into->push_back(Describe(sys, name, {}));
    for (const std::string& partition : sys.Partitions(name))
      into->push_back(Describe(sys, partition, name));
  }
  disks.insert(disks.end(), loops.begin(), loops.end());
  return disks;
}

// One UTF-8 character per entry, so positions count characters.
std::vector<std::string> SplitCharacters(const std::string& text) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    length = std::min(length, text.size() - i);
    chars.push_back(text.substr(i, length));
    i += length;
  }
  return chars;
}

// Copy(s, index, count) with 1-based index as the drive list's caption rule
// uses it: an index below 1 starts at the first character, a count past the
// end stops at the end.
std::string CopyCharacters(const std::vector<std::string>& chars, long index, long count) {
  if (index < 1) index = 1;
  std::string out;
  for (long i = index; i < index + count && i <= static_cast<long>(chars.size()); ++i)
    out += chars[static_cast<size_t>(i - 1)];
  return out;
}

}  // namespace

std::string DriveCaption(const std::string& displayName) {
  std::vector<std::string> chars = SplitCharacters(displayName);
  // The shell's name buffer holds 260 characters.
  if (chars.size() > 260) chars.resize(260);
  long p = 0;  // 1-based position of the first ":)"
  for (size_t i = 0; i + 1 < chars.size(); ++i) {
    if (chars[i] == ":" && chars[i + 1] == ")") {
      p = static_cast<long>(i) + 1;
      break;
    }
  }
  if (p == 0) {
    std::string whole;
    for (const std::string& c : chars) whole += c;
    return whole;
  }
  const std::vector<std::string> piece = SplitCharacters(CopyCharacters(chars, p - 2, 4));  // "(C:)"
  // Appended piece by piece: prepending to a temporary ("[" + text) trips
  // GCC 12's -Wrestrict at -O3.
  std::string caption = "[";
  caption += CopyCharacters(piece, 2, 2);
  caption += "] ";
  caption += CopyCharacters(chars, 1, p - 3);
  return caption;
}

std::string DisplayName(const TDisplayFields& fields, char letter) {
  // Text from the device (label, vendor, model, image name) must not move
  // the drive letter: the caption rule takes the first ":)", so every ":)"
  // in it is broken up, and it is shortened so that "(X:)" always lies
  // within the 260 characters the caption rule reads.
  auto deviceText = [](const std::string& text, size_t maxCharacters) {
    std::string broken;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      // Control characters would break the one-line caption.
      broken.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
      if (c == ':' && i + 1 < text.size() && text[i + 1] == ')') broken.push_back(' ');
    }
    std::vector<std::string> chars = SplitCharacters(broken);
    if (chars.size() <= maxCharacters) return broken;
    chars.resize(maxCharacters - 1);
    std::string shortened;
    for (const std::string& c : chars) shortened += c;
    return shortened + "\u2026";
  };
  // Worst case: 80 + 3 + 32 + 3 + 16 + 1 + 16 + 1 + 66 + 5 = 223 characters.
  std::vector<std::string> parts;
  if (const std::string what = deviceText(fields.what, 80); !what.empty()) parts.push_back(what);
  parts.push_back(deviceText(fields.kernelName, 32));
  std::string content = FormatSize(fields.sizeBytes);
  if (const std::string type = deviceText(fields.fsType, 16); !type.empty())
    content += (content.empty() ? "" : " ") + type;
  if (const std::string label = deviceText(fields.label, 64); !label.empty())
    content += (content.empty() ? "\"" : " \"") + label + "\"";
  if (!content.empty()) parts.push_back(content);
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " · ") + part;
  return text + " (" + letter + ":)";
}

std::vector<TDrive> DiscoverDrives(const TSystemPaths& paths) {
  const TSysBlock sys(paths);
  std::vector<TDrive> volumes = ListVolumes(sys);
  std::vector<TDrive> drives;
  if (const TDrive* root = RootVolume(sys, volumes)) {
    const std::string rootName = root->kernelName;
    drives.push_back(*root);
    drives.back().letter = kRootLetter;
    std::erase_if(volumes, [&](const TDrive& drive) { return drive.kernelName == rootName; });
  }
  char letter = kFirstLetter;
  for (TDrive& drive : volumes) {
    if (letter > kLastLetter) break;
    drive.letter = letter++;
    drives.push_back(std::move(drive));
  }
  for (TDrive& drive : drives) {
    drive.displayName = DisplayName(sys, drive);
    drive.caption = DriveCaption(drive.displayName);
  }
  return drives;
}

const TDrive* FindDriveByLetter(const std::vector<TDrive>& drives, char letter) {
  const int wanted = std::toupper(static_cast<unsigned char>(letter));
  for (const TDrive& drive : drives)
    if (std::toupper(static_cast<unsigned char>(drive.letter)) == wanted) return &drive;
  return nullptr;
}

const TDrive* FindDriveByDevice(const std::vector<TDrive>& drives, const std::string& devicePath) {
  for (const TDrive& drive : drives)
    if (drive.devicePath == devicePath) return &drive;
  struct stat info {};
  if (::stat(devicePath.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
    return FindDriveByDevice(drives, info.st_rdev);
  return nullptr;
}

const TDrive* FindDriveByDevice(const std::vector<TDrive>& drives, dev_t device) {
  for (const TDrive& drive : drives)
    if (drive.major == ::major(device) && drive.minor == ::minor(device)) return &drive;
  return nullptr;
}

}  // namespace bw
