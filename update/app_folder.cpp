/*
 * Carries out the folder rules with POSIX calls on one directory descriptor: every open, rename,
 * remove and stat is an *at call relative to it. A new file goes through TTempFile. NewTempFile
 * creates it under a random hidden name, Write and SetMode fill it, and KeepAs syncs it and
 * renames it into place. If KeepAs is never reached or throws, the destructor unlinks the
 * temporary name. TTempFile keeps a reference to its TAppFolder, so the folder must outlive it.
 * Failures throw EUpdateFailed with the folder path and the system's error text.
 */
#include "update/app_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "update/sodium_ready.h"
#include "update/update_error.h"

namespace bw {
namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// ".update-" and 16 random hexadecimal digits: a name no manifest may use,
// since listed names never begin with '.'.
std::string RandomTempName() {
  // 8 random bytes give 16 hex digits, plus the NUL that sodium_bin2hex writes, hence the
  // 17-character buffer.
  uint8_t random[8];
  randombytes_buf(random, sizeof random);
  char hex[2 * sizeof random + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  return std::string(".update-") + hex;
}

}  // namespace

TTempFile::TTempFile(TAppFolder& folder, int fd, std::string name)
    : folder_(folder), fd_(fd), name_(std::move(name)) {}

TTempFile::~TTempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!kept_) folder_.Remove(name_);
}

void TTempFile::Write(const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes with no error is reported as no space, so the loop can't spin on it.
    if (written <= 0)
      throw EUpdateFailed("cannot write in " + folder_.Path() + ": " +
                          ErrorText(written < 0 ? errno : ENOSPC));
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void TTempFile::SetMode(mode_t mode) {
  if (::fchmod(fd_, mode) != 0)
    throw EUpdateFailed("cannot set the mode of a file in " + folder_.Path() + ": " +
                        ErrorText(errno));
}

void TTempFile::KeepAs(const std::string& name) {
  if (::fsync(fd_) != 0)
    throw EUpdateFailed("cannot write in " + folder_.Path() + ": " + ErrorText(errno));
  ::close(fd_);
  // fd_ is reset so the destructor does not close it a second time. kept_ is set only after the
  // rename succeeds, so a failed rename still removes the temporary file.
  fd_ = -1;
  folder_.Rename(name_, name);
  kept_ = true;
}

TAppFolder::TAppFolder(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw EUpdateFailed("cannot open the folder " + path + ": " + ErrorText(errno));
}

TAppFolder::~TAppFolder() { ::close(fd_); }

bool TAppFolder::TryLock() {
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    throw EUpdateFailed("cannot lock the folder " + path_ + ": " + ErrorText(errno));
  }
  return true;
}

std::unique_ptr<TTempFile> TAppFolder::NewTempFile() {
  SodiumReady();
  for (;;) {
    std::string name = RandomTempName();
    const int fd =
        ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return std::make_unique<TTempFile>(*this, fd, std::move(name));
    if (errno != EEXIST)
      throw EUpdateFailed("cannot create a file in " + path_ + ": " + ErrorText(errno));
  }
}

void TAppFolder::WriteWhole(const std::string& name, std::string_view bytes) {
  const std::unique_ptr<TTempFile> file = NewTempFile();
  file->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  file->KeepAs(name);
}

std::optional<std::string> TAppFolder::ReadSmall(const std::string& name, size_t maxBytes) const {
  const int fd =
      ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat facts {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) &&
      static_cast<uint64_t>(facts.st_size) <= maxBytes) {
    bytes.emplace();
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // The size is checked again while reading, so a file that grew after fstat is refused rather
      // than read past maxBytes. An empty file gives an empty string, not none.
      if (got < 0 || bytes->size() + static_cast<size_t>(got) > maxBytes) {
        bytes.reset();
        break;
      }
      if (got == 0) break;
      bytes->append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(fd);
  return bytes;
}

std::vector<std::string> TAppFolder::Names() const {
  std::vector<std::string> names;
  // A fresh descriptor is needed because closedir closes the one fdopendir takes, and fd_ must
  // stay open.
  const int copy = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) throw EUpdateFailed("cannot list the folder " + path_ + ": " + ErrorText(errno));
  DIR* listing = ::fdopendir(copy);
  if (!listing) {
    ::close(copy);
    throw EUpdateFailed("cannot list the folder " + path_ + ": " + ErrorText(errno));
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

bool TAppFolder::Writable() const { return ::faccessat(fd_, ".", W_OK, AT_EACCESS) == 0; }

void TAppFolder::Rename(const std::string& from, const std::string& to) {
  if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0)
    throw EUpdateFailed("cannot rename " + from + " to " + to + " in " + path_ + ": " +
                        ErrorText(errno));
  // The new name on the disk too, before anything relies on it.
  ::fsync(fd_);
}

void TAppFolder::Remove(const std::string& name) noexcept { ::unlinkat(fd_, name.c_str(), 0); }

std::optional<struct stat> TAppFolder::Stat(const std::string& name) const {
  struct stat facts {};
  if (::fstatat(fd_, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return facts;
}

uint64_t TAppFolder::FreeBytes() const {
  struct statvfs facts {};
  if (::fstatvfs(fd_, &facts) != 0) return 0;
  // Blocks free to unprivileged users times the fragment size: 1,000 blocks of 4,096 bytes give
  // 4,096,000. The result is 0 when the call fails.
  return static_cast<uint64_t>(facts.f_bavail) * facts.f_frsize;
}

}  // namespace bw
