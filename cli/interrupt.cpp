#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace bw {
namespace {

std::atomic<std::atomic<bool>*> interruptTarget{nullptr};
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Only lock-free atomics and _exit: safe inside a signal handler.
void OnInterrupt(int) {
  std::atomic<bool>* target = interruptTarget.load();
  if (target == nullptr || target->exchange(true)) _exit(kExitInterrupted);
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

void SetInterruptTarget(std::atomic<bool>* abortRequested) {
  interruptTarget.store(abortRequested);
}

}  // namespace bw
