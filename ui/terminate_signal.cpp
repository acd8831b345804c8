/*
 * Turns SIGTERM and SIGINT into a window close through a pipe. The handler writes a byte, and a
 * socket notifier on the read end wakes the window's thread, which empties the pipe and closes the
 * window. Bytes written before the notifier exists wait in the pipe.
 */
#include "ui/terminate_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

namespace bw {

namespace {

// The handler may only write to a pipe; the window's thread reads it.
int signalPipe[2] = {-1, -1};

void NoteSignal(int) {
  // write may change errno under the interrupted code, so it is put back.
  const int savedErrno = errno;
  const char byte = 1;
  // The result is ignored: a full pipe already holds a pending signal.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

void CatchTerminateSignals() {
  // If the pipe fails, no handler is installed and the signals keep their default action.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls elsewhere resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

void CloseOnTerminateSignal(QWidget& window) {
  if (signalPipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char bytes[16];
    // The non-blocking read drains every byte, so several signals lead to one close.
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    window.close();
  });
}

}  // namespace bw
