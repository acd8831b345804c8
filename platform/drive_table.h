#pragma once
// The machine's volumes as drives with letters: whole disks, their partitions
// and loop devices with a backing file (a disk image attached with losetup).
// The volume holding "/" is C; the others follow from D.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_paths.h"

namespace bw {

struct TDrive {
  char letter = 0;            // 'C'..'Z'
  std::string devicePath;     // "/dev/sdb1"
  std::string kernelName;     // "sdb1"
  std::string displayName;    // "SanDisk Ultra · sdb1 · 31.9 GB vfat (D:)"
  std::string caption;        // DriveCaption(displayName): "[D:] SanDisk Ultra · ... "
  bool wholeDisk = false;
  std::string parentKernelName;  // the whole disk of a partition, else empty
  unsigned major = 0;
  unsigned minor = 0;
  uint64_t sizeBytes = 0;
  std::string backingFile;  // loop devices: the attached image file
};

// Lists the drives, lettered, in letter order. At most 24 (C..Z).
std::vector<TDrive> DiscoverDrives(const TSystemPaths& paths = {});

// What a volume's display name is made of; all but the size come from the
// device or its image and may hold anything.
struct TDisplayFields {
  std::string what;        // vendor and model, or the image file's name
  std::string kernelName;  // "sdb1"
  uint64_t sizeBytes = 0;
  std::string fsType;  // "vfat"
  std::string label;
};

// "SanDisk Ultra · sdb1 · 31.9 GB vfat "Photos" (D:)". The fields are made
// safe for the caption rule: the letter it finds is always this one.
std::string DisplayName(const TDisplayFields& fields, char letter);

// The drive list's caption of a display name: the "(X:)" it holds moves to
// the front as "[X:] ". A name without ":)" is returned unchanged.
std::string DriveCaption(const std::string& displayName);

// Letter lookup, case-insensitive; nullptr when no drive has it.
const TDrive* FindDriveByLetter(const std::vector<TDrive>& drives, char letter);
// By device path (also through symlinks such as /dev/disk/by-id/...).
const TDrive* FindDriveByDevice(const std::vector<TDrive>& drives, const std::string& devicePath);
const TDrive* FindDriveByDevice(const std::vector<TDrive>& drives, dev_t device);

}  // namespace bw
