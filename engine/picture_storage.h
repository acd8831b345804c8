#pragma once
// The storage step: every carve that ends comes here. Complete pictures that
// pass the origin filter are written as new numbered files (1.jpg, 2.jpg, ...)
// in the output folder or in a date folder below it. An existing file is never
// overwritten, and a picture counts only once its file is fully written.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "common/file_owner.h"
#include "common/memory_stream.h"
#include "engine/classify_picture.h"
#include "engine/file_in_progress.h"
#include "engine/jpeg_carver.h"

namespace bw {

// The classification step (ClassifyPicture with the job's metadata reader);
// tests put their own decisions in its place.
using TPictureClassifier = std::function<TPictureClassification(TMemoryStream& picture)>;

// A picture could not be saved (output disk full, folder not writable, ...).
// Ends the scan as failed.
class EOutputFailed : public std::runtime_error {
 public:
  EOutputFailed(const std::string& path, int error);
  const std::string& Path() const { return path_; }
  int Error() const { return error_; }

 private:
  std::string path_;
  int error_;
};

// mkdir -p: creates the folder and its missing parents. Throws EOutputFailed
// with the system's cause (read-only file system, no permission, a file in
// the way, ...) when the folder does not exist afterwards. The folders it
// creates go to `owner`, when given.
void ForceDirectories(const std::string& folder, const std::optional<TFileOwner>& owner = {});

// Writes bytes to "<folder><stem>.jpg", or "<stem> (2).jpg", "<stem> (3).jpg"
// ... when the name is taken; returns the path written. A file whose write
// fails is removed before EOutputFailed is thrown. While the file is being
// written its path is published in inProgress, when given. The new file goes
// to `owner`, when given.
std::string WriteNewPictureFile(const std::string& folder, const std::string& stem,
                                const uint8_t* bytes, size_t count,
                                TFileInProgress* inProgress = nullptr,
                                const std::optional<TFileOwner>& owner = {});

class TPictureStorage final : public IPictureSink {
 public:
  // outputFolder ends with '/'. classify is needed only when the filter is
  // not All or there are date folders. Folders and files it creates go
  // to `owner`, when given.
  TPictureStorage(std::string outputFolder, TOriginFilter originFilter, TSortMode sortMode,
                  std::atomic<int32_t>& restoredCount, TPictureClassifier classify = {},
                  TFileInProgress* inProgress = nullptr, std::optional<TFileOwner> owner = {});

  // Stores complete pictures with Store() and tells the hook of each saved.
  void StorePicture(TMemoryStream& picture, bool complete) override;

  struct TSaved {
    int32_t number = 0;
    std::string path;  // below the output folder
  };
  // Saves one complete picture as the next number; nothing when the filter
  // leaves it out.
  std::optional<TSaved> Store(TMemoryStream& picture);

  // Told of every file StorePicture saved, with its number and its path
  // below the output folder.
  using TSavedHook = std::function<void(int32_t number, const std::string& relativePath)>;
  void OnSaved(TSavedHook hook) { onSaved_ = std::move(hook); }

  uint64_t LeftOutByFilter() const { return leftOutByFilter_; }
  uint64_t MetadataUnreadable() const { return metadataUnreadable_; }

 private:
  std::string outputFolder_;
  TSortMode sortMode_;
  // Every picture is kept where it is: no metadata needed.
  bool keepAllUnsorted_;
  std::atomic<int32_t>& restoredCount_;
  TPictureClassifier classify_;
  TFileInProgress* inProgress_;
  TSavedHook onSaved_;
  std::optional<TFileOwner> owner_;
  std::unordered_set<std::string> createdFolders_;
  uint64_t leftOutByFilter_ = 0;
  uint64_t metadataUnreadable_ = 0;
};

}  // namespace bw
