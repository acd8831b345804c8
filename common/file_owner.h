#pragma once
// The user who should own what the program creates. A program started as
// root for a user (through sudo or pkexec) hands the folders and files it
// makes to that user, who can then use and remove them without root.
#include <sys/types.h>

#include <optional>
#include <string>

namespace bw {

struct TFileOwner {
  uid_t uid = 0;
  gid_t gid = 0;
};

// Gives a file just created (by descriptor) or a folder just created (by
// path; a symbolic link there is changed itself, never followed) to the
// owner; nothing happens without one. Failures are ignored: the file is
// there either way, and root can still reach it.
void GiveToOwner(int fd, const std::optional<TFileOwner>& owner);
void GiveToOwner(const std::string& path, const std::optional<TFileOwner>& owner);

}  // namespace bw
