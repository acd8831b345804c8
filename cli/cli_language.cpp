/*
 * Finds the window's settings file and the language the command line speaks, reading that file but
 * never writing it. WindowSettingsPath locates the folder of the window's executable and probes it
 * for the settings location. Under sudo or pkexec it swaps in the invoking user's home before
 * choosing the path. StoredLanguageOf and ChooseCliLanguage then read the stored Language from
 * that path, and the explicit request wins over it.
 */
#include "cli/cli_language.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "settings/language_setting.h"
#include "settings/mem_ini_file.h"
#include "settings/settings_file_error.h"

namespace bw {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// At most nine digits keeps the value below 10^9, so it cannot overflow an unsigned. Empty text, a
// sign or a space gives nullopt.
std::optional<unsigned> DecimalUserId(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

bool HasWindowExecutable(const std::filesystem::path& folder) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(folder / "brindlewick", ignored);
}

}  // namespace

std::string StoredLanguageOf(const std::string& path) {
  if (path.empty()) return {};
  try {
    return LoadLanguageSetting(TMemIniFile(path));
  } catch (const ESettingsFileError&) {
    return {};  // unreadable: as if nothing were stored
  }
}

TLoadedLanguage ChooseCliLanguage(const std::string& requested, const std::string& settingsPath,
                                  const std::vector<TLanguageChoice>& choices,
                                  const TLocaleEnvironment& locale,
                                  const ILanguageResources& resources) {
  const std::string stored = requested.empty() ? StoredLanguageOf(settingsPath) : requested;
  return ReadLanguage(stored, choices, locale, resources);
}

std::optional<unsigned> InvokingUserId(const std::string& pkexecUid, const std::string& sudoUid,
                                       unsigned effectiveUserId) {
  // The variables are looked at only when running as root. A uid of 0 is skipped, so PKEXEC_UID
  // "0" falls through to SUDO_UID.
  if (effectiveUserId != 0) return std::nullopt;
  for (const std::string* text : {&pkexecUid, &sudoUid})
    if (const auto uid = DecimalUserId(*text); uid && *uid != 0) return uid;
  return std::nullopt;
}

std::string WindowFolder(const std::string& cliFolder) {
  const std::filesystem::path own(cliFolder);
  if (HasWindowExecutable(own)) return cliFolder;
  // For cliFolder "/build/cli/" this checks "/build/ui/brindlewick" and returns "/build/ui/", with
  // the trailing slash added back.
  const std::filesystem::path buildTree = (own / ".." / "ui").lexically_normal();
  if (HasWindowExecutable(buildTree)) return buildTree.string() + "/";
  return cliFolder;
}

std::string WindowSettingsPath() {
  TSettingsLocationFacts facts = ProbeSettingsLocation(WindowFolder(ExecutableFolder()));
  if (const auto uid = InvokingUserId(Variable("PKEXEC_UID"), Variable("SUDO_UID"), ::geteuid())) {
    // The passwd entry is read at once, before any other lookup could reuse its storage.
    if (const passwd* user = ::getpwuid(*uid); user && user->pw_dir) {
      facts.home = user->pw_dir;
      facts.xdgConfigHome.clear();  // root's, or not the user's for sure
    }
  }
  return ChooseSettingsPath(facts);
}

}  // namespace bw
