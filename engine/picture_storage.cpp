/*
 * Writes recovered pictures to the output folder without overwriting anything. ForceDirectories
 * makes missing parents by recursion and then checks that the path is a folder.
 * WriteNewPictureFile claims a fresh name through exclusive creation, trying numbered variants,
 * writes the bytes, and removes the file when writing or closing fails. TPictureStorage joins
 * these per picture: it classifies when a filter or date folders need it, ensures the target
 * folder, writes under the next count, and only then raises the shared count.
 */
#include "engine/picture_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bw {
namespace {

// More taken names than this in a row means something else is wrong.
constexpr int kMaxNameAttempts = 10'000;

// The message is the system's text, then the path, as in "No space left on device: /out/3.jpg".
std::string Describe(const std::string& path, int error) {
  return std::string(std::strerror(error)) + ": " + path;
}

// Writes everything or returns the errno of the failure (0 on success).
int WriteAll(int fd, const uint8_t* bytes, size_t count) {
  // write may take fewer bytes than asked, so the loop advances by what it took until nothing is
  // left.
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would loop forever, so it is reported as EIO.
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

EOutputFailed::EOutputFailed(const std::string& path, int error)
    : std::runtime_error(Describe(path, error)), path_(path), error_(error) {}

void ForceDirectories(const std::string& folder, const std::optional<TFileOwner>& owner) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") return;
  if (::mkdir(path.c_str(), 0755) != 0) {
    int error = errno;
    if (error == ENOENT) {
      // Make the missing parents, then try again.
      const size_t slash = path.rfind('/');
      // A slash at 0 means the parent is the root, which is not made; with no slash there is no
      // parent to make.
      if (slash != std::string::npos && slash != 0) ForceDirectories(path.substr(0, slash), owner);
      error = ::mkdir(path.c_str(), 0755) == 0 ? 0 : errno;
      // Only a folder this call created goes to the owner; an existing folder keeps its owner.
      if (error == 0) GiveToOwner(path, owner);
    }
    if (error != 0 && error != EEXIST) throw EOutputFailed(path, error);
  } else {
    GiveToOwner(path, owner);
  }
  // EEXIST also comes when a plain file is in the way, so stat decides: anything but a folder
  // fails with ENOTDIR.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw EOutputFailed(path, errno);
  if (!S_ISDIR(info.st_mode)) throw EOutputFailed(path, ENOTDIR);
}

std::string WriteNewPictureFile(const std::string& folder, const std::string& stem,
                                const uint8_t* bytes, size_t count, TFileInProgress* inProgress,
                                const std::optional<TFileOwner>& owner) {
  // For stem "1" the names go "1.jpg", "1 (2).jpg", "1 (3).jpg", and so on.
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string path =
        folder + stem + (attempt == 1 ? "" : " (" + std::to_string(attempt) + ")") + ".jpg";
    // O_EXCL makes checking the name and creating the file one step, so an existing file is never
    // opened or written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (errno == EINTR) {
        // An interrupted open retries the same name without using up an attempt.
        --attempt;
        continue;
      }
      throw EOutputFailed(path, errno);
    }
    GiveToOwner(fd, owner);
    // The path is published only once the file exists, and it is withdrawn after close whether the
    // write worked or not.
    if (inProgress) inProgress->Publish(path);
    int error = WriteAll(fd, bytes, count);
    // close() reports delayed write errors on some file systems.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (inProgress) inProgress->Withdraw();
    if (error != 0) {
      ::unlink(path.c_str());
      throw EOutputFailed(path, error);
    }
    return path;
  }
  // After all 10,000 names are taken, the failure is reported as EEXIST on the plain name.
  throw EOutputFailed(folder + stem + ".jpg", EEXIST);
}

TPictureStorage::TPictureStorage(std::string outputFolder, TOriginFilter originFilter,
                                 TSortMode sortMode, std::atomic<int32_t>& restoredCount,
                                 TPictureClassifier classify, TFileInProgress* inProgress,
                                 std::optional<TFileOwner> owner)
    : outputFolder_(std::move(outputFolder)),
      sortMode_(sortMode),
      keepAllUnsorted_(FilterHas(originFilter, TOriginFilter::All) && sortMode == TSortMode::None),
      restoredCount_(restoredCount),
      classify_(std::move(classify)),
      inProgress_(inProgress),
      owner_(owner) {
  if (static_cast<uint8_t>(sortMode_) > 3)
    throw std::invalid_argument("the sort mode must be 0 to 3");
  // Filtering or date folders without a classifier would leave nothing to decide with.
  if (!keepAllUnsorted_ && !classify_)
    throw std::invalid_argument("filtering and date folders need the metadata reader");
}

void TPictureStorage::StorePicture(TMemoryStream& picture, bool complete) {
  // An incomplete carve is dropped with no count and no hook call.
  if (!complete) return;
  const std::optional<TSaved> saved = Store(picture);
  if (saved && onSaved_) onSaved_(saved->number, saved->path);
}

std::optional<TPictureStorage::TSaved> TPictureStorage::Store(TMemoryStream& picture) {
  // An empty stream is never saved and counts neither as kept nor as left out.
  if (picture.ByteCount() == 0) return std::nullopt;

  TPictureClassification verdict;
  if (!keepAllUnsorted_) {
    // The classifier reads from the first byte, whatever position the carve left.
    picture.Seek(0);
    verdict = classify_(picture);
    if (verdict.metadataUnreadable) ++metadataUnreadable_;
  }
  if (!verdict.keep) {
    ++leftOutByFilter_;
    return std::nullopt;
  }

  const bool sorted = sortMode_ != TSortMode::None;
  std::string folder = sorted ? verdict.dateFolder : std::string();
  // A sorted picture without a date goes to kUnknownDateFolder.
  if (sorted && folder.empty()) folder = kUnknownDateFolder;
  // The output folder itself is ensured before every save; a date folder once.
  if (folder.empty() || !createdFolders_.count(folder)) {
    // outputFolder_ ends with '/', so the date folder name joins it directly.
    ForceDirectories(outputFolder_ + folder, owner_);
    if (!folder.empty()) createdFolders_.insert(folder);
  }

  // Only this thread changes the count; the window merely reads it. The
  // number is taken only once the file is complete, so a failed write leaves
  // no gap and no count for a file that does not exist.
  const int32_t number = restoredCount_.load() + 1;
  const std::string path =
      WriteNewPictureFile(outputFolder_ + folder, std::to_string(number), picture.Memory(),
                          picture.ByteCount(), inProgress_, owner_);
  restoredCount_.fetch_add(1);
  // The output folder prefix is cut off: with "/out/", the path "/out/7.jpg" gives "7.jpg".
  return TSaved{number, path.substr(outputFolder_.size())};
}

}  // namespace bw
