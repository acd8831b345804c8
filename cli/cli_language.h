#pragma once
// The language the command line speaks: the one asked for with --language,
// else the one the window's settings file names, else the system's, else
// English. The settings file is read, never written.
#include <optional>
#include <string>
#include <vector>

#include "i18n/language_loader.h"
#include "settings/settings_location.h"

namespace bw {

// The stored "Language" of the settings file at `path`; empty when there is
// no such file or it cannot be read.
std::string StoredLanguageOf(const std::string& path);

// `requested` (any letter case; empty when not given) wins over the stored
// language. The choices are the offered, shipped languages.
TLoadedLanguage ChooseCliLanguage(const std::string& requested, const std::string& settingsPath,
                                  const std::vector<TLanguageChoice>& choices,
                                  const TLocaleEnvironment& locale,
                                  const ILanguageResources& resources);

// The user who ran the program through sudo or pkexec, when it runs as root
// that way: PKEXEC_UID, else SUDO_UID, when set to a decimal user id other
// than root's.
std::optional<unsigned> InvokingUserId(const std::string& pkexecUid, const std::string& sudoUid,
                                       unsigned effectiveUserId);

// The folder of the window's executable `brindlewick`: the command line's own
// folder when it lies there (installed side by side), else "../ui/" of it
// when it lies there (a build tree), else the command line's own folder.
std::string WindowFolder(const std::string& cliFolder);

// Where the window keeps settings.ini for the user who runs the command line:
// the window's rule applied to the window's folder, and under sudo or pkexec
// to the home folder of the user who invoked it.
std::string WindowSettingsPath();

}  // namespace bw
