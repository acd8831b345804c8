#pragma once
// Where settings.ini lives: beside the executable for portable use and in a
// build tree, else in the user's configuration folder. The choice is a pure
// function of facts that ProbeSettingsLocation gathers from the system.
#include <string>
#include <vector>

namespace bw {

struct TSettingsLocationFacts {
  std::string appPath;                 // the executable's folder, ending with '/'
  bool settingsFileInAppPath = false;  // appPath + "settings.ini" exists
  bool appPathWritable = false;
  std::vector<std::string> installationFolders;  // InstallationFolders()
  std::string xdgConfigHome;                     // $XDG_CONFIG_HOME, may be empty
  std::string home;                              // the user's home folder
};

// appPath + "settings.ini" when that file exists, or when appPath is writable
// and is not (inside) one of the installation folders; otherwise
// <config>/brindlewick/settings.ini, <config> being $XDG_CONFIG_HOME when it
// is an absolute path, else <home>/.config. Without a home folder: appPath.
std::string ChooseSettingsPath(const TSettingsLocationFacts& facts);

// The folder of the running executable, ending with '/'.
std::string ExecutableFolder();

TSettingsLocationFacts ProbeSettingsLocation(const std::string& appPath);

// The facts of a root run made for a user (sudo, pkexec): that user's home,
// and no configuration folder from the environment, which is root's or not
// surely the user's. An empty home leaves the facts as they are.
TSettingsLocationFacts ForInvokingUser(TSettingsLocationFacts facts,
                                       const std::string& invokingUserHome);

// The one rule both front ends follow: the settings file of the program in
// `appFolder`, for the user a root run works for when `invokingUserHome` is
// not empty, else for the process's own user.
std::string SettingsPathFor(const std::string& appFolder, const std::string& invokingUserHome);

}  // namespace bw
