#pragma once
// Ctrl-C during a scan: the first one asks the job to stop (it ends with the
// aborted summary); a second one ends the program at once. Before a job runs
// Ctrl-C ends the program at once.
#include <atomic>

namespace bw {

void InstallInterruptHandler();
// The flag the next Ctrl-C sets; nullptr: none.
void SetInterruptTarget(std::atomic<bool>* abortRequested);

inline constexpr int kExitInterrupted = 130;

}  // namespace bw
