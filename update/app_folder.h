#pragma once
// The program's folder as the updater works in it: opened once, and every
// file inside reached relative to that handle, never through a link. New
// files are made under a fresh temporary name (O_CREAT | O_EXCL | O_NOFOLLOW,
// mode 0600) and get their real name only by a rename once they are whole.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class TAppFolder;

// A file being written under a temporary name; removed unless it was kept.
class TTempFile {
 public:
  TTempFile(TAppFolder& folder, int fd, std::string name);
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  void Write(const uint8_t* data, size_t size);
  void SetMode(mode_t mode);
  // Synced, closed and renamed to `name`, replacing a file of that name.
  void KeepAs(const std::string& name);
  const std::string& Name() const { return name_; }

 private:
  TAppFolder& folder_;
  int fd_ = -1;
  std::string name_;
  bool kept_ = false;
};

class TAppFolder {
 public:
  // Throws EUpdateFailed when the folder cannot be opened.
  explicit TAppFolder(const std::string& path);
  ~TAppFolder();
  TAppFolder(const TAppFolder&) = delete;
  TAppFolder& operator=(const TAppFolder&) = delete;

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // An exclusive flock on the folder, without waiting; false when another
  // process holds it. Held until the handle is closed by everyone who has it.
  bool TryLock();

  std::unique_ptr<TTempFile> NewTempFile();
  // `bytes` written whole under a temporary name, then renamed to `name`.
  void WriteWhole(const std::string& name, std::string_view bytes);
  // The bytes of the plain file `name` (never through a link); none when it
  // does not exist, is no plain file or is longer than `maxBytes`.
  std::optional<std::string> ReadSmall(const std::string& name, size_t maxBytes) const;
  // The names in the folder, but "." and "..".
  std::vector<std::string> Names() const;
  // Whether this process may create, rename and remove files in the folder.
  bool Writable() const;
  void Rename(const std::string& from, const std::string& to);
  // Removes a file; a missing one is no error, and nothing is thrown.
  void Remove(const std::string& name) noexcept;
  // lstat of a file in the folder; none when it does not exist.
  std::optional<struct stat> Stat(const std::string& name) const;
  uint64_t FreeBytes() const;

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace bw
