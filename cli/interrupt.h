#pragma once
// SIGINT, SIGTERM and SIGHUP. While a scan runs, the first one asks the job
// to stop: the picture being written is finished, the summary printed, and
// the exit status is 128 + that signal's number. Any further one ends the
// program at once, after removing the picture file being written. Outside a
// scan each ends the program at once with 128 + its number. SIGPIPE is
// ignored: a closed output never stops a scan.
#include <atomic>

#include "engine/file_in_progress.h"

namespace bw {

void InstallInterruptHandler();
// The flag the next signal sets; nullptr: none (signals end the program).
void SetInterruptTarget(std::atomic<bool>* abortRequested);
// The file a signal that ends the program at once removes first.
TFileInProgress& FileInProgress();
// The signal that asked the running scan to stop; 0 when none did.
int StopSignal();

inline constexpr int kExitInterrupted = 130;  // 128 + SIGINT
inline constexpr int ExitStatusForSignal(int signal) { return 128 + signal; }

}  // namespace bw
