#pragma once
// The window's settings file as the command line finds it: it reads the
// language the window was last shown in from there, and never writes it.
#include <string>

namespace bw {

// The folder of the window's executable `brindlewick`: the command line's own
// folder when it lies there (installed side by side), else "../ui/" of it
// when it lies there (a build tree), else the command line's own folder.
std::string WindowFolder(const std::string& cliFolder);

// Where the window keeps settings.ini for the user who runs the command line:
// the window's own rule (SettingsPathFor) for the window's folder and the
// user a root run works for.
std::string WindowSettingsPath();

}  // namespace bw
