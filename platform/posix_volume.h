#pragma once
// Opens block devices and image files read-only for the reader. Never opens
// anything for writing: a recovery tool must not change the volume it scans.
#include <string>

#include "platform/unique_fd.h"
#include "platform/volume.h"

namespace bw {

class TPosixVolumeOpener : public IVolumeOpener {
 public:
  // Block device: size and logical sector from the device; regular file: its
  // size and a sector of 512. No medium (ENOMEDIUM, or size 0) gives NoMedium;
  // any other failure OpenFailed with the errno (EISDIR for a directory,
  // ENOTBLK for anything that is neither a block device nor a regular file).
  TOpenOutcome Open(const std::string& path) override;
};

// The volume behind a descriptor opened read-only elsewhere (the disk service
// opens devices for ordinary users), with the checks and geometry of Open.
// path names the volume; uncached retries reopen it where that is allowed.
TOpenOutcome OpenVolumeFromDescriptor(TUniqueFd fd, const std::string& path);

}  // namespace bw
