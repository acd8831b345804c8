#pragma once
// What the recovery job asks of the front end that shows it, beyond the
// shared status part. The job makes every one of these calls inside
// ISynchronizer::Synchronize, so a window implementation runs them on its UI
// thread and never needs a lock.
//
// A job that begins says so with JobStarted and ends with exactly one
// JobEnded; its status texts ("Recovery completed", ...) come before that
// end call. After it the job may still show a message box (a failure) or the
// donation dialog (a completed run), and open the output folder or power off.
// A job given no drive letter and no path makes no call at all.
#include <functional>
#include <string>

#include "engine/block_reader.h"
#include "engine/status_view.h"

namespace bw {

enum class TJobEnding { Completed, Aborted, Failed };

struct TJobEnd {
  TJobEnding ending = TJobEnding::Completed;
  // Why a failed job stopped: the text of its message box. Empty otherwise.
  std::string failure;
};

class IRecoveryView : public IStatusView {
 public:
  // The scan begins: the once-a-second display of the count and the
  // remaining time counts from now.
  virtual void JobStarted() = 0;
  // The job's one end call.
  virtual void JobEnded(const TJobEnd& end) = 0;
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
