#pragma once
// A folder that nobody may change while this object lives: mode 0555 for an
// ordinary user; for root, whom modes do not stop, the immutable attribute
// (chattr +i), where the file system and the process allow it.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testgen/run_program.h"

namespace bw::test {

class TReadOnlyFolder {
 public:
  explicit TReadOnlyFolder(std::string path) : path_(std::move(path)) {
    struct stat facts {};
    ::stat(path_.c_str(), &facts);
    mode_ = facts.st_mode & 07777;
    if (::geteuid() != 0) {
      made_ = ::chmod(path_.c_str(), 0555) == 0;
      return;
    }
    try {
      testgen::RunProgram({"chattr", "+i", path_});
      made_ = true;
    } catch (...) {
      made_ = false;
    }
  }
  ~TReadOnlyFolder() { Undo(); }
  TReadOnlyFolder(const TReadOnlyFolder&) = delete;
  TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

  // False where this system gives no way to make it read-only.
  bool Made() const { return made_; }

  void Undo() {
    if (!made_) return;
    made_ = false;
    if (::geteuid() != 0) {
      ::chmod(path_.c_str(), mode_);
      return;
    }
    try {
      testgen::RunProgram({"chattr", "-i", path_});
    } catch (...) {
    }
  }

 private:
  std::string path_;
  mode_t mode_ = 0;
  bool made_ = false;
};

}  // namespace bw::test
