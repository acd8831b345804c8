/*
 * Hands a just-created file (by descriptor) or folder (by path, through lchown) to an optional
 * owner; without an owner, or with an invalid descriptor or empty path, nothing is done.
 */
#include "common/file_owner.h"

#include <unistd.h>

namespace bw {

void GiveToOwner(int fd, const std::optional<TFileOwner>& owner) {
  if (!owner || fd < 0) return;
  // The result is dropped; [[maybe_unused]] keeps the unused variable from drawing a warning.
  [[maybe_unused]] const int ignored = ::fchown(fd, owner->uid, owner->gid);
}

void GiveToOwner(const std::string& path, const std::optional<TFileOwner>& owner) {
  if (!owner || path.empty()) return;
  [[maybe_unused]] const int ignored = ::lchown(path.c_str(), owner->uid, owner->gid);
}

}  // namespace bw
