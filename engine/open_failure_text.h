#pragma once
// The message of a volume that could not be opened, shown by the job when its
// scan cannot start and by the window before it asks for a folder: the
// translated sentence of the open result, then the system's cause with how to
// get the permission that is missing.
#include <string>

#include "platform/volume.h"

namespace bw {

std::string VolumeOpenFailureText(const TOpenOutcome& outcome, bool isRoot);

}  // namespace bw
