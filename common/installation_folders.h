#pragma once
// Where an installed copy of the program lies: the system's program prefixes
// and the folder this build installs its programs into. A program there
// belongs to the package manager (or the administrator), not to whoever runs
// it: it keeps its settings in the user's configuration folder and never
// replaces its own files.
#include <string>
#include <vector>

namespace bw {

// "/usr", "/bin", "/sbin" and the build's install bindir.
std::vector<std::string> InstallationFolders();

// Whether `folder` is `root` or lies below it, element by element after a
// lexical normalisation ("/usr/binaries" is not inside "/usr/bin"; an empty
// root holds nothing).
bool IsInsideFolder(const std::string& folder, const std::string& root);
bool IsInsideAnyFolder(const std::string& folder, const std::vector<std::string>& roots);

}  // namespace bw
