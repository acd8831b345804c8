#pragma once
// Decides the window's recovery runs: what a press of the start button
// does, the checks and the dialogs before a scan, the job that scans, the
// once-a-second display of the count and the remaining time, and what the
// window shows while a run starts, runs and ends. It shows all of that
// through the window's run panel, and asks the desktop (folder picker,
// boxes, donation dialog, folder opening, power-off) through the UI service.
//
// It owns the jobs: the current one, which has not yet made its end call,
// and those that have made it but not yet returned (a failed job waits for
// its box to close). A new start waits until the current job has made its
// end call. Everything here runs on the window's thread, except OpenFolder
// and PowerOff, which the job calls from its own.
//
// The window makes it one of its children, so that it is found among the
// window's objects like a control.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_owner.h"
#include "engine/recovery_options.h"
#include "engine/recovery_view.h"
#include "platform/shell.h"
#include "platform/system_queries.h"
#include "platform/volume.h"
#include "ui/run_panel.h"

class QWidget;

namespace bw {

struct TDrive;
class IUiService;
class TQtSynchronizer;
class TRecoveryThread;
struct TRunPlan;

struct TRunServices {
  TRunServices(IUiService& service, TQtSynchronizer& sync, IVolumeOpener& opener,
               ISystemQueries& queries)
      : ui(service), synchronizer(sync), volumes(opener), system(queries) {}

  IUiService& ui;
  TQtSynchronizer& synchronizer;
  IVolumeOpener& volumes;
  ISystemQueries& system;
  // The window the dialogs belong to; none in tests.
  QWidget* dialogParent = nullptr;
  // Bytes per read of a scan; 0: the job's own choice.
  uint32_t blockSize = 0;
  // A root run for a user: what the scan creates goes to that user.
  std::optional<TFileOwner> outputOwner;
  // The ticker's period; 0: no timer, the ticks come from Tick() alone.
  std::chrono::milliseconds tickInterval{1000};
};

class TRunController final : public QObject,
                             public IRecoveryView,
                             public IShell,
                             public IPowerControl {
  Q_OBJECT

 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  TRunController(IRunPanel& panel, TRunServices services, QObject* parent = nullptr);
  // Stops and joins every job.
  ~TRunController() override;
  TRunController(const TRunController&) = delete;
  TRunController& operator=(const TRunController&) = delete;

  // The user's actions, forwarded by the window.
  // btnRecover: starts a run, or cancels the one that runs.
  void StartButtonClicked();
  // chkShutdown: a live job reads the choice when it ends.
  void ShutdownChanged(bool ticked);
  // A language was loaded: the button's caption in it.
  void LanguageLoaded();
  // The drive discovery has returned: the drives go into the list, and the
  // start button can be pressed, also when there are none ("No drives
  // found").
  void DrivesListed(const std::vector<TDrive>& drives);

  // The window closes: no new start, every job is asked to stop, the ticker
  // stops. The jobs are joined by Join(), once the window has released the
  // calls they wait in.
  void RequestStop();
  void Join();
  // Runs `close` once no job is left (at once when none is); for an update
  // that must not end the program in the middle of a scan.
  void CloseWhenIdle(std::function<void()> close);

  // One tick of the display: the count and the remaining time. Once a
  // second during a run, and once more at its end.
  void Tick();
  void SetClock(TClock clock) { clock_ = std::move(clock); }

  // What a run is in.
  bool JobLive() const { return current_ != nullptr; }
  size_t EndingJobs() const { return ending_.size(); }
  bool Idle() const { return !current_ && ending_.empty(); }
  bool Recovering() const { return recovering_; }
  bool TickerRunning() const { return ticker_.isActive(); }
  long double RecoveryProgress() const { return recoveryProgress_; }
  TStartButtonRole StartButtonRole() const { return role_; }
  // What the live job was told at its start.
  std::optional<TRecoveryOptions> CurrentJobOptions() const;
  // The live job's count of pictures restored.
  std::optional<int32_t> RestoredCountOfJob() const;

  // IRecoveryView: the job's calls, on the window's thread.
  void JobStarted() override;
  void JobEnded(const TJobEnd& end) override;
  void UpdateRecoveryStatus(const std::string& text) override;
  void UpdateStatus(const std::string& text) override;
  void ShowProgress(const TProgressReport& progress) override;
  void ShowDonationDialog() override;
  void ShowMessageBox(const std::string& caption, const std::string& text,
                      std::function<void()> closed) override;
  void ShowUnreadableRange(const TUnreadableRange& range) override;

  // IShell, IPowerControl: called on the job's thread.
  void OpenFolder(const std::string& path) override;
  void PowerOff() override;

 private:
  struct TJobSlot;

  void Start();
  void Cancel();
  void StartJob(TRunPlan plan, const std::string& devicePath, bool shutdown);
  // The open of the checks before a scan, on a thread of its own while the
  // window goes on; it may wait for the user.
  TOpenOutcome OpenOffThread(const std::string& source);
  // A job's note that its thread has returned: joined and freed here.
  void JobReturned(const TRecoveryThread* job);
  void SetStartButton(TStartButtonRole role, bool enabled);
  void StopTicker();
  void CloseIfIdle();

  IRunPanel& panel_;
  TRunServices services_;
  TClock clock_;
  QTimer ticker_;
  TStartButtonRole role_ = TStartButtonRole::Start;
  bool buttonEnabled_ = false;
  bool recovering_ = false;
  bool planning_ = false;  // a start is between its click and its job
  bool closing_ = false;
  bool tickerBusy_ = false;
  long double recoveryProgress_ = 0.0;
  std::chrono::steady_clock::time_point startTime_{};
  std::function<void()> closeWhenIdle_;
  std::unique_ptr<TJobSlot> current_;
  std::vector<std::unique_ptr<TJobSlot>> ending_;
};

}  // namespace bw
