#pragma once
// The update check of every start, on a worker of its own: asks the server
// for its version, and when it differs from the program's, fetches the
// manifest, downloads every listed file with its signature, checks them, puts
// them beside the program as "<name>.up", writes updater.sh, starts it and
// asks the front end to close the program. The front end owns the worker,
// joins it, and sees it only through synchronised calls.
#include <cstdint>
#include <string>
#include <vector>

#include "common/installation_folders.h"
#include "engine/synchronizer.h"
#include "engine/worker_thread.h"
#include "update/build_options.h"
#include "update/http_download.h"
#include "update/replacement_script.h"
#include "update/script_start.h"
#include "update/update_deadlines.h"

namespace bw {

class IUpdateView;
class TAppFolder;
class TMadeFiles;

inline constexpr uint64_t kMaxVersionBytes = 1024;
inline constexpr uint64_t kDefaultFreeSpaceReserve = 256ull * 1024 * 1024;

struct TUpdaterSettings {
  std::string appPath;      // the program's folder, ending with '/'
  std::string programPath;  // the program's own file
  std::string base;         // the update server's base location, ending with '/'
  std::string publicKey = CompiledUpdateKey();
  bool selfUpdate = SelfUpdateBuild();
  // A program inside one of these only checks, whoever runs it.
  std::vector<std::string> installationFolders = InstallationFolders();
  // Free space left on the folder's disk after the downloads: the pictures of
  // a scan may be going to the same disk.
  uint64_t freeSpaceReserve = kDefaultFreeSpaceReserve;
  TUpdateDeadlines deadlines;
};

class TUpdaterThread final : public TWorkerThread {
 public:
  TUpdaterThread(ISynchronizer& synchronizer, IUpdateView& view, TUpdaterSettings settings,
                 TScriptStarter startScript = StartScriptHeldUntilExit);
  ~TUpdaterThread() override { Join(); }

  // The running program's FileVersion; the one input set before the start.
  std::string LocalVersion;

  // Why the last update was given up ("Update failed"); read after Join().
  const std::string& FailureReason() const { return failureReason_; }

  // One GET into `sink`, ended after `deadline`: the announced length, or 0
  // when nothing was downloaded. Moves the bar while ShowDownloadProgress,
  // unless `moveBar` is false. Throws as bw::DownloadFile does.
  uint64_t DownloadFile(const std::string& address, IDownloadSink& sink, uint64_t maxLength,
                        std::chrono::milliseconds deadline, bool moveBar = true);

 protected:
  void Execute() override;

 private:
  friend class TProgressSink;

  // Only the version is looked at; nothing is written.
  void CheckOnly();
  void RunUpdate(TAppFolder& folder, TMadeFiles& made);
  // Starts the script that starts the files of `plan` once the program has
  // ended, and asks the front end to close.
  void HandOver(TAppFolder& folder, TMadeFiles& made, const TScriptPlan& plan);
  // The name of the program's own file when it lies in the program's folder.
  std::string ProgramName(const TAppFolder& folder) const;
  // The program is the server's version: "Update completed", status cleared.
  void UpToDate();
  void NoConnection();
  void Abandon(const std::string& reason);

  // The synchronised calls.
  void ShowUpdateStatus();
  void NotifyUpdating();
  void NotifyUpdateCompleted();
  void ShowUpdateProgress(uint64_t received = 0, uint64_t length = 0);
  void CloseForUpdate();

  // The worker's own state, kept under the names of the program's design;
  // the front end sees it only in the synchronised calls.
  // Percent that one byte of the current download is worth, and the running
  // percent of the current download.
  long double DownloadStep = 0;
  long double DownloadProgress = 0;
  // English; the front end translates it.
  std::string StatusText;
  // False until the listed files are downloaded: until then no bar moves.
  bool ShowDownloadProgress = false;

  ISynchronizer& synchronizer_;
  IUpdateView& view_;
  TUpdaterSettings settings_;
  TScriptStarter startScript_;
  std::string failureReason_;
};

}  // namespace bw
