#pragma once
// The command line as a function, so tests can run it with fakes in place of
// the machine's drives, volumes and power switch.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/recovery_thread.h"
#include "platform/drive_table.h"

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
  // Same-volume rule and mount state of a device (the platform's functions
  // unless a test replaces them).
  std::function<bool(const std::string& folder, const std::string& device)> folderIsOnVolume = {};
  std::function<std::string(const std::string& path)> deviceHoldingPath = {};
  std::function<bool(const std::string& device)> mountedReadWrite = {};
  // Called once the job is set up, right before it starts.
  std::function<void(TRecoveryThread&)> beforeStart = {};
  // Flushes the file systems before a power-off.
  std::function<void()> syncAll = {};
};

// The platform's real functions for every hook above.
void UseSystemHooks(TCliEnvironment& environment);

// argv[0] is the program name. Returns the exit status.
int RunCli(const std::vector<std::string>& arguments, TCliEnvironment& environment);

}  // namespace bw
