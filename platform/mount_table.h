#pragma once
// The mounts of this process's view of the system, from mountinfo.
#include <string>
#include <vector>

namespace bw {

struct TMountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mountPoint;
  std::string fsType;
  std::string source;        // "/dev/sda2", "tmpfs", ...
  std::string mountOptions;  // this mount: "rw,relatime"
  std::string superOptions;  // the file system: "rw,errors=remount-ro"
};

// Entries in file order (later mounts cover earlier ones). An unreadable file
// gives an empty list.
std::vector<TMountEntry> ReadMountTable(const std::string& mountInfoPath);

// True when the file system may be written: its own options say rw.
bool IsReadWrite(const TMountEntry& entry);

}  // namespace bw
