#pragma once
// The opener of both front ends: devices and images opened directly, and
// where the system refuses an ordinary user for want of permission, by the
// disk service. Root is never sent there: root opens directly, and a refusal
// that reaches root is the system's own, said as such.
#include <unistd.h>

#include <string>

#include "platform/asking_volume_opener.h"
#include "platform/posix_volume.h"
#include "platform/udisks_service.h"

namespace bw {

class TSystemVolumeOpener : public IVolumeOpener {
 public:
  TOpenOutcome Open(const std::string& path) override {
    return ::geteuid() == 0 ? direct_.Open(path) : asking_.Open(path);
  }

 private:
  TPosixVolumeOpener direct_;
  TUdisksService service_;
  TAskingVolumeOpener asking_{direct_, service_};
};

}  // namespace bw
