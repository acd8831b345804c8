#pragma once
// The part of a front end that every worker writing a status shares (the
// recovery job, the update check): the status texts and the progress bar.
// Workers make these calls inside ISynchronizer::Synchronize. Texts arrive in
// English; the front end translates what it shows.
#include <cstdint>
#include <string>

namespace bw {

struct TProgressReport {
  int barPosition = 0;                 // 0..100, for the progress bar
  long double recoveryProgress = 0.0;  // percent; may pass 100 when the size was underestimated
  uint64_t bytesRead = 0;              // bytes of the volume read so far
  uint64_t totalSize = 0;              // the volume's size in bytes
  // A damaged stretch is being retried: bytesRead tells how far the reading
  // got inside the next block; the progress itself has not moved.
  bool retrying = false;
  // The deep scan's second pass: how many of its candidates are checked.
  // Both are 0 outside that pass.
  uint64_t deepChecked = 0;
  uint64_t deepTotal = 0;
};

class IStatusView {
 public:
  virtual ~IStatusView() = default;
  // Translate and show a status text, in the status line and the status bar.
  virtual void UpdateRecoveryStatus(const std::string& text) = 0;
  // Translate and show a text in the status bar only.
  virtual void UpdateStatus(const std::string& text) = 0;
  virtual void ShowProgress(const TProgressReport& progress) = 0;
};

}  // namespace bw
