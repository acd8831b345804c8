#pragma once
// Starts updater.sh: `/bin/sh updater.sh` in the program's folder, in a new
// session, with PATH=/usr/bin:/bin, standard streams on /dev/null, the read end of a fresh pipe
// on fd 3 and the folder's locked handle on fd 4; nothing else is inherited.
// The pipe's write end stays with the program (close-on-exec, so nothing it
// starts inherits it): the script reads end-of-file there once the program is
// gone.
#include <sys/types.h>

#include <functional>

namespace bw {

class TAppFolder;

struct TStartedScript {
  pid_t pid = -1;
  int programEnd = -1;  // the pipe's write end; closing it lets the script go on
};

// Throws EUpdateFailed when the script cannot be started.
TStartedScript StartReplacementScript(const TAppFolder& folder);

// How the updater starts the script: the real start keeps the pipe's write
// end open until the process exits; tests put their own in place.
using TScriptStarter = std::function<void(const TAppFolder& folder)>;
void StartScriptHeldUntilExit(const TAppFolder& folder);

}  // namespace bw
