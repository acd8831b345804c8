#pragma once
// Which block device holds a folder, and whether writing there could land on
// the volume being scanned.
#include <string>
#include <vector>

#include "platform/system_paths.h"

namespace bw {

// The loop devices whose backing file is the image file (the same file by
// device and inode), by name ("loop0"); empty for anything else.
std::vector<std::string> LoopDevicesBackedBy(const std::string& imagePath,
                                             const TSystemPaths& paths = {});

// True when files written into folder (or its nearest existing parent) go to
// the scanned device: the folder's device is the scanned one, a partition of
// the scanned whole disk, or a mapping (device-mapper, md, loop image)
// built on either. An image file stands for the loop devices it backs; one
// that backs none is no volume, and neither is anything else that is not a
// block device.
bool FolderIsOnVolume(const std::string& folder, const std::string& scannedDevicePath,
                      const TSystemPaths& paths = {});

// The device node holding path ("/dev/sda2"), through the nearest existing
// parent; for a file system without a block device its mount source
// ("tmpfs"); empty when nothing can be found.
std::string DeviceNameHoldingPath(const std::string& path, const TSystemPaths& paths = {});

// True when the device, one of its partitions or a mapping built on them is
// mounted read-write, so the system may write to it during a scan. An image
// file stands for the loop devices it backs.
bool IsMountedReadWrite(const std::string& devicePath, const TSystemPaths& paths = {});

}  // namespace bw
