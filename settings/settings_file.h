#pragma once
// The program's settings file for one run: the INI content in memory, written
// whole after every change. A file that cannot be written does not stop the
// program: the first failure of the run is reported, later ones are not, and
// the values stay in memory.
#include <functional>
#include <optional>
#include <string>

#include "settings/mem_ini_file.h"

namespace bw {

class TSettingsFile {
 public:
  // Receives the message for the user; called at most once per object.
  using TFailureReport = std::function<void(const std::string& message)>;

  // Reads the file at `path` when it exists. A file that exists but cannot be
  // read is reported and left untouched for the rest of the run. A file the
  // program creates goes to `owner`, when given.
  TSettingsFile(std::string path, TFailureReport report,
                std::optional<TFileOwner> owner = std::nullopt);

  TMemIniFile& Ini() { return ini_; }
  const TMemIniFile& Ini() const { return ini_; }

  // Writes the file; false when that failed.
  bool Save();

  bool FailureReported() const { return failureReported_; }

 private:
  void Report(const std::string& message);

  TMemIniFile ini_;
  TFailureReport report_;
  bool fileReadable_ = true;
  bool failureReported_ = false;
};

}  // namespace bw
