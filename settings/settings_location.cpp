#include "settings/settings_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace bw {
namespace {

constexpr char kFileName[] = "settings.ini";

// The folder itself or any folder below it.
bool IsInside(const std::filesystem::path& folder, const std::filesystem::path& root) {
  const auto normalFolder = folder.lexically_normal();
  const auto normalRoot = root.lexically_normal();
  auto f = normalFolder.begin();
  for (auto r = normalRoot.begin(); r != normalRoot.end(); ++r) {
    if (r->empty()) continue;  // the trailing separator of "/usr/bin/"
    if (f == normalFolder.end() || *f != *r) return false;
    ++f;
  }
  return true;
}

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
  bool installed = false;
  for (const std::string& bin : facts.installBinFolders) {
    if (!bin.empty() && IsInside(facts.appPath, bin)) installed = true;
  }
  if (facts.appPathWritable && !installed) return beside;

  std::string config;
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
  if (error) return "./";
  return WithSlash(executable.parent_path().string());
}

TSettingsLocationFacts ProbeSettingsLocation(const std::string& appPath) {
  TSettingsLocationFacts facts;
  facts.appPath = WithSlash(appPath);
  std::error_code ignored;
  facts.settingsFileInAppPath = std::filesystem::exists(facts.appPath + kFileName, ignored);
  facts.appPathWritable = ::access(facts.appPath.c_str(), W_OK) == 0;
  facts.installBinFolders = {
      "/bin",           "/sbin",           "/usr/bin",   "/usr/sbin",
      "/usr/local/bin", "/usr/local/sbin", "/usr/games", BRINDLEWICK_INSTALL_BINDIR};
  facts.xdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
  facts.home = EnvironmentValue("HOME");
  if (facts.home.empty()) {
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
