/*
 * Decides where settings.ini goes in stages. ProbeSettingsLocation gathers the state of the
 * executable's folder, the environment and the home folder. ForInvokingUser may put another user's
 * home in place, and ChooseSettingsPath applies the rules to those facts alone. SettingsPathFor
 * chains the three in that order.
 */
#include "settings/settings_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/installation_folders.h"

namespace bw {
namespace {

constexpr char kFileName[] = "settings.ini";

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string ChooseSettingsPath(const TSettingsLocationFacts& facts) {
  const std::string beside = WithSlash(facts.appPath) + kFileName;
  if (facts.settingsFileInAppPath) return beside;
  const bool installed = IsInsideAnyFolder(facts.appPath, facts.installationFolders);
  // A writable folder outside the installation folders, such as a build tree, keeps the file
  // beside the program.
  if (facts.appPathWritable && !installed) return beside;

  std::string config;
  // A relative $XDG_CONFIG_HOME is ignored: "cfg" falls through to <home>/.config.
  if (!facts.xdgConfigHome.empty() && facts.xdgConfigHome.front() == '/') {
    config = facts.xdgConfigHome;
  } else if (!facts.home.empty()) {
    config = WithSlash(facts.home) + ".config";
  } else {
    return beside;
  }
  return WithSlash(config) + "brindlewick/" + kFileName;
}

std::string ExecutableFolder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // When /proc/self/exe cannot be read, the current folder is used.
  if (error) return "./";
  return WithSlash(executable.parent_path().string());
}

TSettingsLocationFacts ProbeSettingsLocation(const std::string& appPath) {
  TSettingsLocationFacts facts;
  facts.appPath = WithSlash(appPath);
  std::error_code ignored;
  // An error from exists() is ignored and counts as no file.
  facts.settingsFileInAppPath = std::filesystem::exists(facts.appPath + kFileName, ignored);
  facts.appPathWritable = ::access(facts.appPath.c_str(), W_OK) == 0;
  facts.installationFolders = InstallationFolders();
  facts.xdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
  facts.home = EnvironmentValue("HOME");
  if (facts.home.empty()) {
    // With $HOME unset, the password database entry of the effective user supplies the home
    // folder.
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir)
      facts.home = user->pw_dir;
  }
  return facts;
}

TSettingsLocationFacts ForInvokingUser(TSettingsLocationFacts facts,
                                       const std::string& invokingUserHome) {
  if (invokingUserHome.empty()) return facts;
  facts.home = invokingUserHome;
  facts.xdgConfigHome.clear();
  return facts;
}

std::string SettingsPathFor(const std::string& appFolder, const std::string& invokingUserHome) {
  return ChooseSettingsPath(ForInvokingUser(ProbeSettingsLocation(appFolder), invokingUserHome));
}

}  // namespace bw
