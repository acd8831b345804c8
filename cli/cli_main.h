#pragma once
// The command line as a function, so tests can run it with fakes in place of
// the machine's drives, volumes and power switch.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/recovery_thread.h"
#include "i18n/language_resources.h"
#include "i18n/system_language.h"
#include "platform/drive_table.h"
#include "platform/system_queries.h"

namespace bw {

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct TCliEnvironment {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;
  std::function<std::vector<TDrive>()> discoverDrives = {};
  IVolumeOpener& volumes;
  IPowerControl& power;
  // Where folders lie and what is mounted (the platform's answers unless a
  // test replaces them).
  ISystemQueries* system = nullptr;
  // Called with the job's options before the job is made, and with the job
  // right before it starts.
  std::function<void(TRecoveryOptions&)> adjustOptions = {};
  std::function<void(TRecoveryThread&)> beforeStart = {};
  // Flushes the file systems before a power-off.
  std::function<void()> syncAll = {};
  // The language of the job's texts. Left as they are: the program's own
  // tables, no locale and no settings file, so English unless --language.
  const ILanguageResources* languages = nullptr;
  TLocaleEnvironment locale = {};
  std::string windowSettingsPath = {};  // read, never written
  std::string version = {};             // what --version prints: the version block's FileVersion
};

// The platform's real drive table, system queries and sync; the process's
// locale, the window's settings file and the program's own version.
void UseSystemHooks(TCliEnvironment& environment);

// argv[0] is the program name. Returns the exit status.
int RunCli(const std::vector<std::string>& arguments, TCliEnvironment& environment);

}  // namespace bw
