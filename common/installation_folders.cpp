/*
 * Lists the install prefixes and tests, element by element after lexical normalisation, whether a
 * folder lies in any of them.
 */
#include "common/installation_folders.h"

#include <filesystem>

namespace bw {

std::vector<std::string> InstallationFolders() {
  // The last entry comes from the build definition BRINDLEWICK_INSTALL_BINDIR.
  return {"/usr", "/bin", "/sbin", BRINDLEWICK_INSTALL_BINDIR};
}

bool IsInsideFolder(const std::string& folder, const std::string& root) {
  // An empty root has no elements and would otherwise match every folder.
  if (root.empty()) return false;
  const auto normalFolder = std::filesystem::path(folder).lexically_normal();
  const auto normalRoot = std::filesystem::path(root).lexically_normal();
  // Each element of root must equal the folder's element at the same place, and the folder may go
  // deeper. "/usr/binaries" against "/usr/bin" fails at "binaries" versus "bin". Symbolic links
  // are not resolved.
  auto f = normalFolder.begin();
  for (auto r = normalRoot.begin(); r != normalRoot.end(); ++r) {
    if (r->empty()) continue;  // the trailing separator of "/usr/bin/"
    if (f == normalFolder.end() || *f != *r) return false;
    ++f;
  }
  return true;
}

bool IsInsideAnyFolder(const std::string& folder, const std::vector<std::string>& roots) {
  for (const std::string& root : roots)
    if (IsInsideFolder(folder, root)) return true;
  return false;
}

}  // namespace bw
