#include "engine/open_failure_text.h"

#include "i18n/translate.h"
#include "platform/open_failure.h"

namespace bw {

std::string VolumeOpenFailureText(const TOpenOutcome& outcome, bool isRoot) {
  std::string text = Translate(outcome.result == TOpenResult::NoMedium
                                   ? "Please insert a disk. The drive is empty!"
                                   : "Please check the disk. The drive can't be read!");
  // The disk service was there and said no: how to get the permission is
  // known to the user by now, and "run as root" would be the wrong advice.
  switch (outcome.denial) {
    case TOpenDenial::PermissionNotGiven:
      return text + '\n' + Translate("Reading the drive needs the administrator's permission, which was not given.");
    case TOpenDenial::DeviceInUse:
      return text + '\n' + Translate("The drive is in use: unmount the card first, then try again.");
    case TOpenDenial::None:
      break;
  }
  if (outcome.error != 0) {
    text += '\n';
    text += OpenFailureCause(outcome.error, isRoot);
  }
  return text;
}

}  // namespace bw
