#pragma once
// What the recovery job asks of the front end that shows it, beyond the
// shared status part. The job makes every one of these calls inside
// ISynchronizer::Synchronize, so a window implementation runs them on its UI
// thread and never needs a lock.
#include <functional>
#include <string>

#include "engine/block_reader.h"
#include "engine/status_view.h"

namespace bw {

class IRecoveryView : public IStatusView {
 public:
  virtual void SetRecovering(bool recovering) = 0;
  // Note the start time and start the once-a-second display of the count and
  // the remaining time.
  virtual void StartTimer() = 0;
  // Stop that display and refresh it once.
  virtual void StopTimer() = 0;
  // The start button gets back its start action and its translated caption.
  virtual void ResetStartButton() = 0;
  virtual void ShowDonationDialog() = 0;
  // A message box; `closed` is to be called once the user has closed it (a
  // box that blocks calls it before returning). The job waits for that after
  // this call has returned, so a window can leave itself usable meanwhile.
  // Caption and text are already translated.
  virtual void ShowMessageBox(const std::string& caption, const std::string& text,
                              std::function<void()> closed) = 0;
  // A stretch of the volume that could not be read (it counts as zeros); the
  // scan goes on.
  virtual void ShowUnreadableRange(const TUnreadableRange& range) = 0;
};

}  // namespace bw
