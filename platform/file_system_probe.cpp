/*
 * Finds a volume's file-system type and label in two independent ways. ProbeDevice opens the
 * device read-only and asks libblkid for its TYPE and LABEL superblock values, or gives empty info
 * when built without the library. ReadUdevRecord reads the same two values from udev's database
 * record for the device numbers. The functions share no state, so a caller can try the device
 * first and fall back to the record.
 */
#include "platform/file_system_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>

#ifdef BRINDLEWICK_HAVE_BLKID
#include <blkid/blkid.h>
#endif

namespace bw {

namespace {

// udev writes unsafe label bytes as \xHH in ID_FS_LABEL_ENC.
std::string DecodeHexEscapes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // All four characters of \xHH must be present: in "ab\x4" the backslash sits at 2, 2 + 3 is
    // not below the size 5, and the backslash is copied as it is.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      // Moves onto the second hex digit; the loop's ++i then passes it.
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

#ifdef BRINDLEWICK_HAVE_BLKID
TFileSystemInfo ProbeDevice(const std::string& devicePath) {
  TFileSystemInfo info;
  // O_NONBLOCK: an optical drive without a disc opens instead of failing slowly.
  const int fd = ::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return info;
  if (blkid_probe probe = blkid_new_probe()) {
    if (blkid_probe_set_device(probe, fd, 0, 0) == 0) {
      blkid_probe_enable_superblocks(probe, 1);
      blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
      // Any nonzero result (nothing found, an ambiguous match or an error) leaves type and label
      // empty.
      if (blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        if (blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0 && value) info.type = value;
        if (blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value) info.label = value;
      }
    }
    blkid_free_probe(probe);
  }
  ::close(fd);
  return info;
}
#else
TFileSystemInfo ProbeDevice(const std::string&) { return {}; }
#endif

TFileSystemInfo ReadUdevRecord(const std::string& udevData, unsigned major, unsigned minor) {
  TFileSystemInfo info;
  // A missing record opens nothing, the first getline fails and empty info is returned.
  std::ifstream in(udevData + "/b" + std::to_string(major) + ":" + std::to_string(minor));
  std::string line, plainLabel, encodedLabel;
  while (std::getline(in, line)) {
    if (line.rfind("E:ID_FS_TYPE=", 0) == 0) info.type = line.substr(13);
    else if (line.rfind("E:ID_FS_LABEL=", 0) == 0) plainLabel = line.substr(14);
    else if (line.rfind("E:ID_FS_LABEL_ENC=", 0) == 0) encodedLabel = DecodeHexEscapes(line.substr(18));
  }
  // The decoded ID_FS_LABEL_ENC wins whenever it is non-empty; with neither line present the label
  // stays empty.
  info.label = !encodedLabel.empty() ? encodedLabel : plainLabel;
  return info;
}

}  // namespace bw
