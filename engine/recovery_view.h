#pragma once
// What the recovery job asks of the front end that shows it. The job makes
// every one of these calls inside ISynchronizer::Synchronize, so a window
// implementation runs them on its UI thread and never needs a lock.
// Texts arrive in English; the front end translates what it shows.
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
};

class IRecoveryView {
 public:
  virtual ~IRecoveryView() = default;
  virtual void SetRecovering(bool recovering) = 0;
  // Note the start time and start the once-a-second display of the count and
  // the remaining time.
  virtual void StartTimer() = 0;
  // Stop that display and refresh it once.
  virtual void StopTimer() = 0;
  // Translate and show a status text.
  virtual void UpdateRecoveryStatus(const std::string& text) = 0;
  virtual void ShowProgress(const TProgressReport& progress) = 0;
  // The start button gets back its start action and its translated caption.
  virtual void ResetStartButton() = 0;
  virtual void ShowDonationDialog() = 0;
  // A message box that waits until the user closes it. Caption and text are
  // already translated.
  virtual void ShowMessageBox(const std::string& caption, const std::string& text) = 0;
};

}  // namespace bw
