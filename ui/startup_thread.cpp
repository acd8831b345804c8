#include "ui/startup_thread.h"

namespace bw {

TStartupThread::TStartupThread(ISynchronizer& synchronizer, TListLogicalDrives listLogicalDrives,
                               TFillDriveList fillDriveList)
    : synchronizer_(synchronizer),
      listLogicalDrives_(std::move(listLogicalDrives)),
      fillDriveList_(std::move(fillDriveList)) {}

void TStartupThread::Execute() {
  try {
    Drives = listLogicalDrives_();
  } catch (const std::exception&) {
    // Nothing listed is shown as such ("No drives found"): the window starts
    // either way.
    Drives.clear();
  }
  if (StopRequested()) return;
  synchronizer_.Synchronize([this] { fillDriveList_(Drives); });
}

}  // namespace bw
