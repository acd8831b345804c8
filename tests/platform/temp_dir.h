/*
 * TTempDir creates a uniquely named folder under the system's temporary directory when it is
 * constructed, and deletes it recursively when it is destroyed. WriteFile creates any missing
 * parent folders, then replaces a file's bytes. Copying is deleted, so only one object ever
 * removes a given folder.
 */
#pragma once
// A private folder for one test, removed with everything in it afterwards.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bw::test {

class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bw-platform-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in the string's own buffer, so the finished name is
    // read back from pattern; failure throws instead of leaving path_ empty.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~TTempDir() {
    std::error_code ignored;
    // Uses the error_code overload so a failed cleanup cannot throw from the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Checks the stream after writing, so a failed open or a failed write both throw with the path.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace bw::test
