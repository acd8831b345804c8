/*
 * The command line's view of the job. The job's calls store the progress figures and print to
 * stderr. On a terminal, a ticker thread redraws the bar once a second under the shared UI lock.
 * JobStarted starts the clock and the ticker. JobEnded draws a last bar, ends its line and tells
 * the ticker to stop, and the destructor joins that thread.
 */
#include "cli/cli_view.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "i18n/translate.h"

namespace bw {
namespace {

int TerminalWidth() {
  winsize size{};
  // Falls back to 80 columns when stderr is no terminal or is narrower than 40 columns.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) return size.ws_col;
  return 80;
}

}  // namespace

TCliView::TCliView(std::ostream& err, bool terminal, std::mutex& uiLock)
    : err_(err), terminal_(terminal), uiLock_(uiLock) {}

TCliView::~TCliView() {
  {
    std::lock_guard lock(tickMutex_);
    tickStop_ = true;
  }
  tickWake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

TProgressState TCliView::State() const {
  TProgressState state;
  state.bytesRead = bytesRead_;
  state.deepChecked = deepChecked_;
  state.deepTotal = deepTotal_;
  state.totalSize = totalSize_;
  state.restored = restoredCount_ ? restoredCount_->load() : 0;
  state.elapsedSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - startTime_)
                             .count();
  return state;
}

void TCliView::DrawBar() {
  // One column narrower than the terminal, so the bar never wraps. \r returns to the start of the
  // line, and ESC [K clears whatever a longer earlier bar left behind.
  err_ << '\r' << ProgressBarText(State(), TerminalWidth() - 1) << "\x1b[K" << std::flush;
  barDrawn_ = true;
}

void TCliView::EndBarLine() {
  if (!barDrawn_) return;
  err_ << '\n';
  barDrawn_ = false;
}

void TCliView::JobStarted() {
  startTime_ = std::chrono::steady_clock::now();
  timerRunning_ = true;
  // The ticker starts at most once per view, and without a terminal no thread runs.
  if (terminal_ && !ticker_.joinable()) ticker_ = std::thread([this] { Tick(); });
}

void TCliView::Tick() {
  for (;;) {
    {
      std::unique_lock lock(tickMutex_);
      // Waits a second or until stopped. With a predicate, wait_for returns true only once
      // tickStop_ is set, and that ends the thread.
      if (tickWake_.wait_for(lock, std::chrono::seconds(1), [this] { return tickStop_; })) return;
    }
    std::lock_guard ui(uiLock_);
    if (!timerRunning_) return;  // stopped while this tick waited for the lock
    DrawBar();
  }
}

void TCliView::JobEnded(const TJobEnd&) {
  if (terminal_ && timerRunning_) {
    DrawBar();
    EndBarLine();
  }
  timerRunning_ = false;
  {
    std::lock_guard lock(tickMutex_);
    tickStop_ = true;
  }
  tickWake_.notify_all();
  // The ticker is joined by the destructor: it may be waiting for the lock
  // this call runs under.
}

void TCliView::UpdateRecoveryStatus(const std::string& text) {
  // Only the first status is printed as it comes; the ending's status heads
  // the summary.
  if (statusShown_) return;
  statusShown_ = true;
  EndBarLine();
  err_ << Translate(text) << '\n' << std::flush;
}

void TCliView::ShowProgress(const TProgressReport& progress) {
  bytesRead_ = progress.bytesRead;
  totalSize_ = progress.totalSize;
  deepChecked_ = progress.deepChecked;
  deepTotal_ = progress.deepTotal;
  if (!timerRunning_) return;
  if (terminal_) {
    DrawBar();
  } else if (deepTotal_ > 0) {
    // One line per twentieth of the pass, not one per candidate.
    const auto step = static_cast<int64_t>(deepChecked_ * 20 / deepTotal_);
    if (step > lastDeepStep_) {
      lastDeepStep_ = step;
      err_ << ProgressLineText(State()) << '\n' << std::flush;
    }
  } else if (!progress.retrying && bytesRead_ > lastLineBytes_) {
    lastLineBytes_ = bytesRead_;
    err_ << ProgressLineText(State()) << '\n' << std::flush;
  }
}

void TCliView::ShowMessageBox(const std::string& caption, const std::string& text,
                              std::function<void()> closed) {
  EndBarLine();
  err_ << caption << '\n' << text << '\n' << std::flush;
  if (closed) closed();
}

}  // namespace bw
