#pragma once
// The opener of both front ends: devices and images opened directly, and
// where the system refuses for want of permission, by the disk service.
#include <string>

#include "platform/asking_volume_opener.h"
#include "platform/posix_volume.h"
#include "platform/udisks_service.h"

namespace bw {

class TSystemVolumeOpener : public IVolumeOpener {
 public:
  TOpenOutcome Open(const std::string& path) override { return asking_.Open(path); }

 private:
  TPosixVolumeOpener direct_;
  TUdisksService service_;
  TAskingVolumeOpener asking_{direct_, service_};
};

}  // namespace bw
