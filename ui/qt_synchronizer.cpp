/*
 * Connects worker threads to the window's event loop. TQueuedSynchronizer holds the calls that
 * workers wait on, and its wake hook writes to an eventfd. A socket notifier watching that eventfd
 * runs OnWake on the window's thread. OnWake drains the counter, runs the queued calls, then runs
 * the notes sent with Post. Close shuts the queue and drops every note, so neither path runs work
 * afterwards.
 */
#include "ui/qt_synchronizer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

namespace bw {

TQtSynchronizer::TQtSynchronizer()
    : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), queue_([this] { Wake(); }) {
  if (wakeFd_ < 0)
    throw std::system_error(errno, std::generic_category(), "the window's wake-up channel");
  notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { OnWake(); });
}

TQtSynchronizer::~TQtSynchronizer() {
  // Closing first releases any worker still waiting. The notifier is destroyed before the
  // descriptor it watches is closed.
  Close();
  notifier_.reset();
  ::close(wakeFd_);
}

bool TQtSynchronizer::Synchronize(const std::function<void()>& fn) {
  return queue_.Synchronize(fn);
}

void TQtSynchronizer::Close() {
  queue_.Close();
  std::lock_guard lock(notesMutex_);
  notesClosed_ = true;
  notes_.clear();
}

void TQtSynchronizer::Post(std::function<void()> note) {
  {
    std::lock_guard lock(notesMutex_);
    if (notesClosed_) return;
    notes_.push_back(std::move(note));
  }
  Wake();
}

void TQtSynchronizer::Wake() {
  const uint64_t one = 1;
  // A full counter already means "wake up".
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void TQtSynchronizer::OnWake() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
  // depth_ stays above zero while the queued calls run, which is what InsideCall reports.
  ++depth_;
  queue_.RunPending();
  --depth_;
  std::vector<std::function<void()>> notes;
  {
    std::lock_guard lock(notesMutex_);
    // Swapping under the lock lets the notes run without holding it, so a note may call Post
    // again.
    notes.swap(notes_);
  }
  for (const auto& note : notes) note();
}

}  // namespace bw
