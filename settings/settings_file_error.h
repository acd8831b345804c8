#pragma once
// A settings file that could not be read or written, with the file's path and
// the system's reason, worded so that the user knows which file to look at.
#include <stdexcept>
#include <string>

namespace bw {

class ESettingsFileError : public std::runtime_error {
 public:
  enum class TAction { Read, Write };

  ESettingsFileError(TAction action, const std::string& path, int error);

  TAction Action() const { return action_; }
  const std::string& Path() const { return path_; }
  int Error() const { return error_; }

 private:
  TAction action_;
  std::string path_;
  int error_;
};

}  // namespace bw
