#pragma once
// One scan of one volume for lost pictures, on a thread of its own: opens the
// volume read-only, reads it block by block, carves JPEG pictures out of the
// raw bytes, stores the ones that are kept and reports to the front end
// through synchronised calls. The front end owns the job and joins it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/file_in_progress.h"
#include "engine/recovery_view.h"
#include "engine/scan_summary.h"
#include "engine/synchronizer.h"
#include "platform/volume.h"
#include "engine/worker_thread.h"
#include "platform/shell.h"

namespace bw {

// Device path of a drive letter; empty when no drive has that letter.
using TDriveResolver = std::function<std::string(char letter)>;

struct TRecoveryServices {
  ISynchronizer& synchronizer;
  IRecoveryView& view;
  IVolumeOpener& volumes;
  IShell& shell;
  IPowerControl& power;
  TDriveResolver resolveDrive;
  // Where the picture file being written is published for a signal handler
  // (the command line's); none when nothing needs it.
  TFileInProgress* fileInProgress = nullptr;
};

class TRecoveryThread final : public TWorkerThread {
 public:
  explicit TRecoveryThread(TRecoveryServices services);
  ~TRecoveryThread() override;

  // Inputs, set before Start(). SourcePath (a block device or an image file)
  // wins over DriveLetter when set.
  std::string DriveLetter;
  std::string SourcePath;
  std::string OutputFolder;  // ends with '/'
  uint8_t OriginFilter = 1;  // bits: 1 all, 2 camera, 4 software
  uint8_t SortMode = 0;      // 0 none, 1 day, 2 month, 3 year
  // Bytes per read; 0 picks the largest sector multiple not above 50 MiB.
  uint32_t BlockSize = 0;

  // Shared with the front end while the job runs.
  std::atomic<bool> ShutdownWhenDone{false};  // read once, when a completed scan ends
  std::atomic<bool> AbortRequested{false};
  std::atomic<int32_t> RestoredCount{0};  // pictures saved so far

  // Written by the job; the front end sees them only inside ShowProgress.
  long double Progress = 0;
  long double ProgressStep = 0;
  uint64_t TotalSize = 0;

  // Valid once the job has been joined.
  const TScanSummary& Summary() const { return summary_; }
  // The device or image that was scanned (resolved from the letter).
  const std::string& ScannedPath() const { return scannedPath_; }

  // The job itself; Start() runs it on the worker thread, tests may call it
  // directly.
  void Execute() override;

 private:
  TScanEnding Scan();
  void ScanBlocks(IVolume& volume);
  void SyncOutputFolder();
  void Fail(const std::string& text);

  void Synchronize(void (TRecoveryThread::*callback)());
  // Callbacks that run inside Synchronize.
  void NotifyStarted();
  void ShowProgress();
  void ShowStatus();
  void NotifyCompleted();
  void NotifyAborted();
  void NotifyFailed();
  void ShowDonation();

  TRecoveryServices services_;
  std::string statusText_;
  std::string scannedPath_;
  uint64_t bytesRead_ = 0;
  bool retrying_ = false;
  TScanSummary summary_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace bw
