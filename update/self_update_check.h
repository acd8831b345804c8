#pragma once
// Whether this program may replace its own files: the build allows it, and
// the program's folder and file belong to the effective user and cannot be
// written by the group or others (so that nobody else can swap a file in
// between the download and the replacement). Otherwise the update check only
// looks at the version.
#include <string>

namespace bw {

// The ownership rule for the folder and the program file at these paths.
bool OwnedAndGuarded(const std::string& appPath, const std::string& programPath);

}  // namespace bw
