#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace bw {
namespace {

std::atomic<std::atomic<bool>*> interruptTarget{nullptr};
std::atomic<int> stopSignal{0};
TFileInProgress fileInProgress;
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// Only lock-free atomics, unlink and _exit: safe inside a signal handler.
void OnSignal(int signal) {
  std::atomic<bool>* target = interruptTarget.load();
  if (target != nullptr && !target->exchange(true)) {
    int none = 0;
    stopSignal.compare_exchange_strong(none, signal);
    return;
  }
  fileInProgress.RemoveNow();
  _exit(ExitStatusForSignal(signal));
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits until the first one has
  // set the flag.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void SetInterruptTarget(std::atomic<bool>* abortRequested) {
  if (abortRequested != nullptr) stopSignal.store(0);
  interruptTarget.store(abortRequested);
}

TFileInProgress& FileInProgress() { return fileInProgress; }

int StopSignal() { return stopSignal.load(); }

}  // namespace bw
