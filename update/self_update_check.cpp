#include "update/self_update_check.h"

#include <sys/stat.h>
#include <unistd.h>

namespace bw {
namespace {

bool Guarded(const std::string& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return false;
  return facts.st_uid == ::geteuid() && (facts.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool OwnedAndGuarded(const std::string& appPath, const std::string& programPath) {
  return Guarded(appPath) && Guarded(programPath);
}

}  // namespace bw
