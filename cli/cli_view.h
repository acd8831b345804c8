#pragma once
// The command line's side of the recovery job: status texts, message boxes
// and progress on stderr. On a terminal a bar is redrawn in place, from the
// job's progress calls and once a second by a ticker of its own; otherwise
// one plain line per block. No folder is opened and no dialog shown.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <thread>

#include "cli/progress_text.h"
#include "engine/recovery_view.h"

namespace bw {

class TCliView final : public IRecoveryView {
 public:
  // uiLock is the lock the synchroniser holds around the job's calls; the
  // ticker takes it too, so drawing never overlaps them.
  TCliView(std::ostream& err, bool terminal, std::mutex& uiLock);
  // The job's count of saved pictures, read once a second.
  void WatchCount(const std::atomic<int32_t>* restoredCount) { restoredCount_ = restoredCount; }
  ~TCliView() override;

  // The bar's ticker runs from the start to the end call.
  void JobStarted() override;
  void JobEnded(const TJobEnd& end) override;
  void UpdateRecoveryStatus(const std::string& text) override;
  // The command line has no status bar; the summary lists unreadable ranges.
  void UpdateStatus(const std::string&) override {}
  void ShowUnreadableRange(const TUnreadableRange&) override {}
  void ShowProgress(const TProgressReport& progress) override;
  void ShowDonationDialog() override {}
  // Written at once; nothing to close.
  void ShowMessageBox(const std::string& caption, const std::string& text,
                      std::function<void()> closed) override;

 private:
  TProgressState State() const;
  void DrawBar();
  void EndBarLine();
  void Tick();

  std::ostream& err_;
  bool terminal_;
  std::mutex& uiLock_;
  const std::atomic<int32_t>* restoredCount_ = nullptr;

  bool statusShown_ = false;
  bool barDrawn_ = false;  // the cursor stands at the end of a bar line
  bool timerRunning_ = false;
  uint64_t bytesRead_ = 0;
  uint64_t lastLineBytes_ = 0;
  uint64_t deepChecked_ = 0;
  uint64_t deepTotal_ = 0;
  int64_t lastDeepStep_ = -1;  // the twentieth of the deep pass last printed
  uint64_t totalSize_ = 0;
  std::chrono::steady_clock::time_point startTime_;

  std::thread ticker_;
  std::mutex tickMutex_;
  std::condition_variable tickWake_;
  bool tickStop_ = false;
};

}  // namespace bw
