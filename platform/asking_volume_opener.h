#pragma once
// Opens volumes directly, and where the system refuses for want of
// permission, asks the disk service to open the device instead. Root and
// members of the disk group never meet the service; an ordinary user gets the
// device read-only after the administrator's password, and what the user then
// writes (pictures, folders, settings) belongs to that user.
#include <string>

#include "platform/disk_service.h"
#include "platform/volume.h"

namespace bw {

class TAskingVolumeOpener : public IVolumeOpener {
 public:
  TAskingVolumeOpener(IVolumeOpener& direct, IDiskService& service) : direct_(direct), service_(service) {}

  // The direct outcome unless it failed with EACCES or EPERM. Then: the
  // service's descriptor as a volume when it names the same file as path;
  // the direct failure with the denial set when the permission was not given
  // (refused, cancelled, timed out) or the device is in use; the direct
  // failure unchanged when there is no service or it could not help.
  TOpenOutcome Open(const std::string& path) override;

 private:
  IVolumeOpener& direct_;
  IDiskService& service_;
};

}  // namespace bw
