/*
 * Wraps one TMemIniFile with failure handling. A read failure at start leaves an empty content and
 * makes every Save fail. Report passes only the first problem of the object's life to the
 * callback.
 */
#include "settings/settings_file.h"

#include "settings/settings_file_error.h"

namespace bw {
namespace {

TMemIniFile OpenOrStartEmpty(const std::string& path, std::string& readFailure) {
  try {
    return TMemIniFile(path);
  } catch (const ESettingsFileError& error) {
    readFailure = error.what();
    return TMemIniFile(path, TMemIniFile::TStartEmpty{});
  }
}

}  // namespace

TSettingsFile::TSettingsFile(std::string path, TFailureReport report,
                             std::optional<TFileOwner> owner)
    : ini_(path, TMemIniFile::TStartEmpty{}), report_(std::move(report)) {
  std::string readFailure;
  ini_ = OpenOrStartEmpty(path, readFailure);
  ini_.SetNewFileOwner(owner);
  if (!readFailure.empty()) {
    // Writing would replace content this run has never seen.
    fileReadable_ = false;
    Report(readFailure +
           ". The program starts with the default options and leaves the file as it is.");
  }
}

bool TSettingsFile::Save() {
  // Returns without a report: the read failure was already reported by the constructor.
  if (!fileReadable_) return false;
  try {
    ini_.UpdateFile();
    return true;
  } catch (const ESettingsFileError& error) {
    Report(std::string(error.what()) +
           ". The options you change are kept until the program ends, but not saved.");
    return false;
  }
}

void TSettingsFile::Report(const std::string& message) {
  if (failureReported_) return;
  failureReported_ = true;
  if (report_) report_(message);
}

}  // namespace bw
