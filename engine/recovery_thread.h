#pragma once
// One scan of one volume for lost pictures, on a thread of its own: opens the
// volume read-only, reads it block by block, carves JPEG pictures out of the
// raw bytes, stores the ones that are kept and reports to the front end
// through synchronised calls. The front end owns the job and joins it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/carve_log.h"
#include "engine/deep_pass.h"
#include "engine/scan_report.h"
#include "engine/file_in_progress.h"
#include "engine/recovery_options.h"
#include "engine/recovery_view.h"
#include "engine/scan_summary.h"
#include "engine/synchronizer.h"
#include "engine/worker_thread.h"
#include "platform/shell.h"
#include "platform/volume.h"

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
  // `opened`: the volume the front end's checks opened, scanned instead of
  // opening the source again; none: the job opens it through the services.
  TRecoveryThread(TRecoveryServices services, TRecoveryOptions options,
                  std::unique_ptr<IVolume> opened = nullptr);
  ~TRecoveryThread() override;

  const TRecoveryOptions& Options() const { return options_; }

  // Shared with the front end while the job runs. AbortRequested is set by a
  // stop request, by the front end and by a signal handler (a lock-free
  // flag); the carver and the reader look at it between steps.
  std::atomic<bool> ShutdownWhenDone{false};  // read once, when a completed scan ends
  std::atomic<bool> AbortRequested{false};
  std::atomic<int32_t> RestoredCount{0};  // pictures saved so far

  // Valid once the job has been joined.
  const TScanSummary& Summary() const { return summary_; }
  // The device or image that was scanned (resolved from the letter).
  const std::string& ScannedPath() const { return scannedPath_; }
  // What the first pass recorded; null before a scan ran.
  const TCarveLog* CarveLog() const { return carveLog_.get(); }
  // Every file saved, standard ones first, when the options asked for a
  // report. Valid once the job has been joined.
  const std::vector<TReportEntry>& Report() const { return report_; }

  // The job itself; Start() runs it on the worker thread, tests may call it
  // directly.
  void Execute() override;

 protected:
  void OnStopRequested() override { AbortRequested = true; }

 private:
  TScanEnding Scan();
  void ScanBlocks(IVolume& volume);
  void SyncOutputFolder();
  // Gives the saved pictures the names the directory residue holds.
  void RestoreNames(IVolume& volume, TDirResidue residue);
  void CollectRecords();
  void Fail(const std::string& text);

  void Synchronize(void (TRecoveryThread::*callback)());
  void ShowUnreadable(const TUnreadableRange& range);
  // Callbacks that run inside Synchronize.
  void NotifyStarted();
  void ShowProgress();
  void ShowStatus();
  // The bar back to 0 and "Operation aborted.".
  void ShowAborted();
  void NotifyCompleted();
  void NotifyAborted();
  void NotifyFailed();
  void ShowDonation();

  TRecoveryServices services_;
  const TRecoveryOptions options_;
  std::unique_ptr<IVolume> opened_;  // handed to the scan, then gone
  // Written by the job; the front end sees them only in the progress report.
  long double Progress = 0;
  long double ProgressStep = 0;
  uint64_t TotalSize = 0;
  std::string StatusText;
  std::string scannedPath_;
  uint64_t bytesRead_ = 0;
  bool retrying_ = false;
  uint64_t deepChecked_ = 0;  // the second pass's candidates checked, of
  uint64_t deepTotal_ = 0;    // all of them (0 outside that pass)
  TScanSummary summary_;
  std::chrono::steady_clock::time_point started_;
  std::unique_ptr<TCarveLog> carveLog_;
  std::unique_ptr<TDeepPass> deepPass_;  // only its results are read once it ran
  std::vector<TReportEntry> report_;
  // What the directory residue says of each saved picture, by number, and
  // where the named ones went; empty when no directory structure was found.
  std::unordered_map<int32_t, TOriginalNameInfo> originals_;
  std::unordered_map<int32_t, std::string> namedPaths_;
};

}  // namespace bw
