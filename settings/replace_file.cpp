#include "settings/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>

#include "settings/settings_file_error.h"

namespace bw {
namespace {

// Taken names this many times in a row means something else is wrong.
constexpr int kMaxNameAttempts = 100;

[[noreturn]] void Fail(const std::string& path, int error) {
  throw ESettingsFileError(ESettingsFileError::TAction::Write, path, error);
}

// Writes everything or returns the errno of the failure (0 on success).
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// O_EXCL refuses any existing name, a planted symbolic link included.
int CreateTemporaryBeside(const std::filesystem::path& target, std::string& tempPath) {
  std::random_device entropy;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(entropy()));
    tempPath = (target.parent_path() / ("." + target.filename().string() + suffix)).string();
    const int fd =
        ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Creates the missing folders above `folder` and the folder itself, giving
// each one made here to the owner; returns the errno of a failure.
int MakeFolders(const std::filesystem::path& folder, const std::optional<TFileOwner>& owner) {
  if (folder.empty()) return 0;
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (const int error = MakeFolders(folder.parent_path(), owner)) return error;
  }
  if (::mkdir(folder.c_str(), 0777) != 0) return errno == EEXIST ? 0 : errno;
  GiveToOwner(folder.string(), owner);
  return 0;
}

// Fills the new file and gives it the old one's permissions and owner, or a
// new file to `owner`; returns the errno of a failure (0 on success).
int FillTemporary(int fd, std::string_view bytes, const std::optional<struct stat>& old,
                  const std::optional<TFileOwner>& owner) {
  if (const int error = WriteAll(fd, bytes)) return error;
  if (!old) GiveToOwner(fd, owner);
  if (old) {
    if (::fchmod(fd, old->st_mode & 07777) != 0) return errno;
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd, old->st_uid, old->st_gid);
    }
  }
  if (::fsync(fd) != 0) return errno;
  return 0;
}

}  // namespace

void ReplaceFileContents(const std::string& path, std::string_view bytes,
                         const std::optional<TFileOwner>& owner) {
  std::filesystem::path target(path);
  if (!target.has_parent_path()) target = std::filesystem::path(".") / target;

  if (const int error = MakeFolders(target.parent_path(), owner)) Fail(path, error);

  std::optional<struct stat> old;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) old = status;

  std::string tempPath;
  const int fd = CreateTemporaryBeside(target, tempPath);
  if (fd < 0) Fail(path, errno);
  int error = FillTemporary(fd, bytes, old, owner);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(tempPath.c_str());
    Fail(path, error);
  }
}

}  // namespace bw
