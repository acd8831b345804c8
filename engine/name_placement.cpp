/*
 * Moves a saved picture to a name and folder read from directory residue. The relative path is
 * split into components, and each source folder is opened by descriptor below the output folder.
 * Target folders are then made and opened under the file's own folder the same way. Last, the file
 * is renamed without replacing, counting up through numbered names until one is free. An unsafe
 * component, or a link or file standing where a folder should be, leaves the picture where it was.
 * Other refusals by the output disk throw EOutputFailed.
 */
#include "engine/name_placement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/names/dir_residue.h"
#include "engine/picture_storage.h"

namespace bw {
namespace {

// Once this many numbered names are all taken, the picture keeps its old relative path.
constexpr int kMaxNamedAttempts = 10'000;

// Closes the descriptor it holds when it goes.
struct TFolderFd {
  int fd = -1;
  ~TFolderFd() {
    if (fd >= 0) ::close(fd);
  }
  void Reset(int next) {
    if (fd >= 0) ::close(fd);
    fd = next;
  }
};

// Empty parts are dropped, so "a//b/" gives {"a", "b"} and "" gives none.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= path.size()) {
    const size_t slash = path.find('/', from);
    const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  return parts;
}

// A component that would leave the folder is never followed.
bool Safe(const std::string& component) {
  return !component.empty() && component != "." && component != ".." &&
         component.find('/') == std::string::npos;
}

// Renames without replacing; where the file system cannot, a hard link does
// the same (it fails on an existing name) and the old name is removed.
int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS mean the flag or the call is unsupported, so only then is the link fallback
  // tried. Any other error, EEXIST included, goes back to the caller, which tries the next number
  // on EEXIST.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(fromDir, from, toDir, to, 0) != 0) return errno;
  ::unlinkat(fromDir, from, 0);
  return 0;
}

}  // namespace

std::string NumberedName(const std::string& name, int attempt) {
  if (attempt <= 1) return name;
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  return stem + " (" + std::to_string(attempt) + ")" + extension;
}

std::string MoveToOriginalName(const std::string& outputFolder, const std::string& relativePath,
                               const std::string& folder, const std::string& name,
                               int64_t modified, const std::optional<TFileOwner>& owner) {
  std::vector<std::string> from = Components(relativePath);
  // With no component, or an unsafe name, the picture stays unmoved.
  if (from.empty() || !Safe(name)) return relativePath;
  const std::string oldName = from.back();
  from.pop_back();

  TFolderFd source, target;
  source.fd = ::open(outputFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source.fd < 0) throw EOutputFailed(outputFolder, errno);
  for (const std::string& part : from) {
    if (!Safe(part)) return relativePath;
    const int next = ::openat(source.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) throw EOutputFailed(outputFolder + part, errno);
    source.Reset(next);
  }
  // A separate descriptor to the file's own folder, so the target folders are made beneath it
  // while source keeps pointing at the old name's folder.
  target.fd = ::dup(source.fd);
  if (target.fd < 0) throw EOutputFailed(outputFolder, errno);
  std::string newPath;
  for (const std::string& part : from) newPath += part + '/';
  for (const std::string& part : Components(folder)) {
    if (!Safe(part)) return relativePath;
    bool made = false;
    // EEXIST means the folder already exists. The openat with O_NOFOLLOW then rejects a link or a
    // file, and only folders made here go to the owner.
    if (::mkdirat(target.fd, part.c_str(), 0755) == 0)
      made = true;
    else if (errno != EEXIST)
      throw EOutputFailed(outputFolder + newPath + part, errno);
    const int next = ::openat(target.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // A link or a file in the way: the picture keeps its number.
      if (errno == ELOOP || errno == ENOTDIR) return relativePath;
      throw EOutputFailed(outputFolder + newPath + part, errno);
    }
    target.Reset(next);
    if (made) GiveToOwner(target.fd, owner);
    newPath += part + '/';
  }
  for (int attempt = 1; attempt <= kMaxNamedAttempts; ++attempt) {
    const std::string candidate = NumberedName(name, attempt);
    const int error = RenameNoReplace(source.fd, oldName.c_str(), target.fd, candidate.c_str());
    if (error == EEXIST) continue;
    if (error != 0) throw EOutputFailed(outputFolder + newPath + candidate, error);
    if (modified != kUnknownTime) {
      // UTIME_OMIT keeps the access time; only the modification time becomes `modified`, in whole
      // seconds.
      const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modified), 0}};
      ::utimensat(target.fd, candidate.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    return newPath + candidate;
  }
  return relativePath;
}

}  // namespace bw
