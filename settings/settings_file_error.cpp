/*
 * Builds the message once, at construction, from the action, the path and the strerror text of the
 * errno.
 */
#include "settings/settings_file_error.h"

#include <cstring>

namespace bw {
namespace {

std::string Describe(ESettingsFileError::TAction action, const std::string& path, int error) {
  const char* verb = action == ESettingsFileError::TAction::Read ? "read the settings from"
                                                                 : "save the settings to";
  // Write, "/x/settings.ini" and EACCES give "Cannot save the settings to /x/settings.ini:
  // Permission denied".
  return std::string("Cannot ") + verb + " " + path + ": " + std::strerror(error);
}

}  // namespace

ESettingsFileError::ESettingsFileError(TAction action, const std::string& path, int error)
    : std::runtime_error(Describe(action, path, error)),
      action_(action),
      path_(path),
      error_(error) {}

}  // namespace bw
