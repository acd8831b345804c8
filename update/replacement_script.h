#pragma once
// The scripts that put an update's new copies in place once the program has
// ended: updater.sh here, updater.bat for the Windows build.
#include <string>
#include <vector>

#include "update/update_manifest.h"

namespace bw {

// What updater.sh does: the local names whose ".up" copy it puts in place, in
// this order, and those it starts afterwards, in this order.
struct TScriptPlan {
  std::vector<std::string> replace;
  std::vector<std::string> start;
  // Started instead when a copy cannot be put in place: the program, which
  // then finds the update unfinished and says so. Empty: none.
  std::string restartOnFailure;
};

// The plan that replaces every listed file and starts those marked to run.
TScriptPlan PlanForAll(const std::vector<TUpdateEntry>& entries);

// updater.sh, run as `/bin/sh updater.sh` in the program's folder with the
// read end of a pipe on fd 3 whose write end only the program holds, and the
// folder's lock on fd 4. It holds no folder path and sets its own PATH: it
// changes to its own folder, waits for end-of-file on fd 3 (the program is
// gone), renames each ".up" copy over its file in order (`mv -T`: a link to a
// folder at the name is replaced, never followed), deletes the kept manifest
// and itself, lets go of the lock, and starts the files of the plan,
// detached, in order. The first failed rename leaves the rest as it is for
// the program's next start, lets go of the lock and starts the program again
// instead. Names stand single-quoted after "--".
std::string UpdaterShText(const TScriptPlan& plan);

// updater.bat for the Windows build: for each file its label, delete, retry
// and rename lines, then a start line for each file marked to run, then the
// line that deletes the script; Windows-1252 bytes, every line ending in
// CR LF. `folder` ends with a backslash. Throws std::invalid_argument when the
// folder or a name holds a character Windows-1252 lacks.
std::string UpdaterBatText(const std::string& folder, const std::vector<TUpdateEntry>& entries);

}  // namespace bw
