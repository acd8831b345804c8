/*
 * Reads the kernel's block-device tree under paths_.sysRoot and never writes to it. Every
 * per-device query goes through Dir, which resolves sysRoot/class/block/<name> to the real device
 * folder. So a bad name or a missing device gives an empty path, and callers turn that into empty,
 * false or zero results. Parent depends on that resolved path, because a partition's folder sits
 * inside its disk's folder. NameOf works the other way, from a device number through the
 * sysRoot/dev/block links. All lists come back sorted so their order is stable.
 */
#include "platform/sysfs_block.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/natural_order.h"

namespace bw {

namespace fs = std::filesystem;

namespace {

// Rejects names that would leave class/block or point into a subfolder, such as ".." or
// "sda/queue", before they are joined to a path.
bool ValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Directory iteration order is unspecified, so lists are sorted with NaturalLess to be
// reproducible.
std::vector<std::string> SortedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  return names;
}

}  // namespace

fs::path TSysBlock::Dir(const std::string& name) const {
  if (!ValidName(name)) return {};
  std::error_code error;
  // canonical follows the class/block symlink into the devices tree. If anything is missing, the
  // error branch returns an empty path, which every caller reads as "no such device".
  fs::path dir = fs::canonical(fs::path(paths_.sysRoot) / "class" / "block" / name, error);
  return error ? fs::path() : dir;
}

std::vector<std::string> TSysBlock::Names() const {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overload means a missing class/block folder yields an empty list instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(fs::path(paths_.sysRoot) / "class" / "block", error))
    names.push_back(entry.path().filename().string());
  return SortedNames(std::move(names));
}

bool TSysBlock::Exists(const std::string& name) const { return !Dir(name).empty(); }

std::string TSysBlock::Attribute(const std::string& name, const std::string& relative) const {
  const fs::path dir = Dir(name);
  if (dir.empty()) return {};
  std::ifstream in(dir / relative);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  std::string value = text.str();
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.pop_back();
  return value;
}

bool TSysBlock::HasAttribute(const std::string& name, const std::string& relative) const {
  const fs::path dir = Dir(name);
  std::error_code error;
  return !dir.empty() && fs::exists(dir / relative, error);
}

bool TSysBlock::IsPartition(const std::string& name) const { return HasAttribute(name, "partition"); }

std::string TSysBlock::Parent(const std::string& name) const {
  if (!IsPartition(name)) return {};
  // A partition's folder lies inside its disk's folder.
  return Dir(name).parent_path().filename().string();
}

std::vector<std::string> TSysBlock::Partitions(const std::string& name) const {
  std::vector<std::pair<long, std::string>> found;
  const fs::path dir = Dir(name);
  if (dir.empty()) return {};
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string child = entry.path().filename().string();
    // Only child folders holding a readable number in their own "partition" file count. Folders
    // such as "queue" have none and fail the read, and Exists confirms the child is listed in
    // class/block too.
    std::ifstream number(entry.path() / "partition");
    long value = 0;
    if (number >> value && Exists(child)) found.emplace_back(value, child);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    // Ordered by partition number first, so 2 comes before 10. Equal numbers fall back to
    // NaturalLess on the name.
    return a.first != b.first ? a.first < b.first : NaturalLess(a.second, b.second);
  });
  std::vector<std::string> names;
  for (auto& [number, child] : found) names.push_back(std::move(child));
  return names;
}

std::vector<std::string> TSysBlock::Links(const std::string& name, const char* folder) const {
  std::vector<std::string> names;
  const fs::path dir = Dir(name);
  if (dir.empty()) return names;
  std::error_code error;
  // Entries in "slaves" and "holders" are named after the linked devices. A missing folder gives
  // no entries because of the error_code overload.
  for (const auto& entry : fs::directory_iterator(dir / folder, error))
    names.push_back(entry.path().filename().string());
  return SortedNames(std::move(names));
}

std::vector<std::string> TSysBlock::Slaves(const std::string& name) const { return Links(name, "slaves"); }

std::vector<std::string> TSysBlock::Holders(const std::string& name) const { return Links(name, "holders"); }

bool TSysBlock::IsVirtual(const std::string& name) const {
  const std::string dir = Dir(name).string();
  // A name that can't be resolved counts as virtual, as does any device whose resolved folder lies
  // under devices/virtual.
  return dir.empty() || dir.find("/devices/virtual/") != std::string::npos;
}

bool TSysBlock::DeviceNumbers(const std::string& name, unsigned& major, unsigned& minor) const {
  const std::string dev = Attribute(name, "dev");
  unsigned a = 0, b = 0;
  char colon = 0;
  std::istringstream in(dev);
  // "dev" holds "major:minor", so "8:2" gives 8 and 2. Anything else, including an empty
  // attribute, returns false and leaves both outputs untouched.
  if (!(in >> a >> colon >> b) || colon != ':') return false;
  major = a;
  minor = b;
  return true;
}

std::string TSysBlock::NameOf(unsigned major, unsigned minor) const {
  const fs::path link =
      fs::path(paths_.sysRoot) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
  std::error_code error;
  const fs::path target = fs::canonical(link, error);
  if (error) return {};
  const std::string name = target.filename().string();
  // The resolved folder's name must also be listed in class/block, otherwise the result is empty.
  return Exists(name) ? name : std::string();
}

std::string TSysBlock::NameOf(dev_t device) const { return NameOf(::major(device), ::minor(device)); }

std::string TSysBlock::NameOfPath(const std::string& devicePath) const {
  struct stat info {};
  // stat follows symlinks, so a by-id or by-uuid link reaches the node. st_rdev is its device
  // number.
  if (::stat(devicePath.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) return NameOf(info.st_rdev);
  // A node named after the device directly in the device folder (also when
  // the node itself can't be examined).
  const fs::path path(devicePath);
  const std::string name = path.filename().string();
  // The fallback accepts only a path directly inside devRoot, such as "/dev/sda2", whose last part
  // is a known device.
  if (path.parent_path() == fs::path(paths_.devRoot) && Exists(name)) return name;
  return {};
}

uint64_t TSysBlock::SizeBytes(const std::string& name) const {
  // sysfs counts in 512-byte units whatever the sector size.
  try {
    // sysfs gives the size in 512-byte units, so "2048" gives 1048576 bytes. stoull throws on an
    // empty or non-numeric value, and that case gives 0.
    return std::stoull(Attribute(name, "size")) * 512;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace bw
