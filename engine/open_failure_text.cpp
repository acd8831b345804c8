#include "engine/open_failure_text.h"

#include "i18n/translate.h"
#include "platform/open_failure.h"

namespace bw {

std::string VolumeOpenFailureText(const TOpenOutcome& outcome, bool isRoot) {
  std::string text = Translate(outcome.result == TOpenResult::NoMedium
                                   ? "Please insert a disk. The drive is empty!"
                                   : "Please check the disk. The drive can't be read!");
  if (outcome.error != 0) {
    text += '\n';
    text += OpenFailureCause(outcome.error, isRoot);
  }
  return text;
}

}  // namespace bw
