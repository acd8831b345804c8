/*
 * Locates the window's executable relative to the command line's folder, either side by side or in
 * a build tree's "../ui/". From that folder and the home of the user a root run works for, it
 * derives the settings path.
 */
#include "cli/window_settings.h"

#include <filesystem>

#include "platform/invoking_user.h"
#include "settings/settings_location.h"

namespace bw {
namespace {

bool HasWindowExecutable(const std::filesystem::path& folder) {
  // Errors are swallowed, so a folder that cannot be examined counts as one without the
  // executable.
  std::error_code ignored;
  return std::filesystem::is_regular_file(folder / "brindlewick", ignored);
}

}  // namespace

std::string WindowFolder(const std::string& cliFolder) {
  const std::filesystem::path own(cliFolder);
  if (HasWindowExecutable(own)) return cliFolder;
  // lexically_normal resolves ".." by text alone, without following symbolic links; the result is
  // returned with a trailing '/'.
  const std::filesystem::path buildTree = (own / ".." / "ui").lexically_normal();
  if (HasWindowExecutable(buildTree)) return buildTree.string() + "/";
  return cliFolder;
}

std::string WindowSettingsPath() {
  const std::optional<TInvokingUser> runFor = InvokingUser();
  // Without an invoking user, an empty home is passed on.
  return SettingsPathFor(WindowFolder(ExecutableFolder()), runFor ? runFor->home : "");
}

}  // namespace bw
