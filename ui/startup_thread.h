#pragma once
// The drive discovery at start: lists the machine's drives off the window's
// thread, then hands them to the window in one synchronised call. Runs once
// per program run; the window owns it and joins it.
#include <functional>
#include <vector>

#include "engine/synchronizer.h"
#include "engine/worker_thread.h"
#include "platform/drive_table.h"

namespace bw {

class TStartupThread final : public TWorkerThread {
 public:
  using TListLogicalDrives = std::function<std::vector<TDrive>()>;
  // Runs on the window's thread.
  using TFillDriveList = std::function<void(const std::vector<TDrive>& drives)>;

  TStartupThread(ISynchronizer& synchronizer, TListLogicalDrives listLogicalDrives,
                 TFillDriveList fillDriveList);
  ~TStartupThread() override { Join(); }

  // The drives found; the worker's own until it has ended.
  std::vector<TDrive> Drives;

 protected:
  void Execute() override;

 private:
  ISynchronizer& synchronizer_;
  TListLogicalDrives listLogicalDrives_;
  TFillDriveList fillDriveList_;
};

}  // namespace bw
