#pragma once
// Opens block devices and image files read-only for the reader. Never opens
// anything for writing: a recovery tool must not change the volume it scans.
#include <string>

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

}  // namespace bw
