#pragma once
// What the update check sees of a front end: the status texts and the
// progress bar it shares with a scan, and the request to close the program so
// that the replacement script can put the new files in place. Calls arrive
// inside ISynchronizer::Synchronize.
#include "engine/status_view.h"

namespace bw {

class IUpdateView : public IStatusView {
 public:
  // The program should end as at any other close; a front end may first let
  // a running scan finish. Must not wait on the calling thread.
  virtual void CloseForUpdate() = 0;
};

}  // namespace bw
