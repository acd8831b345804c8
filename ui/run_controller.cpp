/*
 * Implements the run controller. Start plans a run on the window's thread, showing the picker and
 * boxes the plan needs, and StartJob places a TRecoveryThread in current_. The job reports through
 * the IRecoveryView calls. JobEnded moves its slot to ending_, and JobReturned, run from the note
 * posted when the thread returns, frees the slot. closing_, set by RequestStop, makes each later
 * step of a start give up. CloseIfIdle runs a deferred close once current_ and ending_ are both
 * empty.
 */
#include "ui/run_controller.h"

#include <unistd.h>

#include <QEventLoop>
#include <algorithm>
#include <future>

#include "engine/recovery_thread.h"
#include "engine/remaining_time.h"
#include "engine/run_checks.h"
#include "engine/run_plan.h"
#include "engine/scan_summary.h"
#include "i18n/translate.h"
#include "platform/drive_table.h"
#include "ui/qt_synchronizer.h"
#include "ui/ui_service.h"

namespace bw {
namespace {

constexpr char kCaption[] = "Important notice.";
// How often, in milliseconds, the nested loop checks whether the open on the other thread has
// finished.
constexpr int kOpenPollMilliseconds = 5;

QString Tr(const std::string& englishText) {
  return QString::fromStdString(Translate(englishText));
}

// Refusals of the source itself are said as facts; those of the output
// folder as warnings.
bool RefusesTheSource(TRunRefusal refusal) {
  switch (refusal) {
    case TRunRefusal::SourceMissing:
    case TRunRefusal::SourceIsFolder:
    case TRunRefusal::SourceNotAVolume:
    case TRunRefusal::EmptyImage:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct TRunController::TJobSlot {
  std::unique_ptr<TRecoveryThread> job;
};

TRunController::TRunController(IRunPanel& panel, TRunServices services, QObject* parent)
    : QObject(parent),
      panel_(panel),
      services_(std::move(services)),
      clock_([] { return std::chrono::steady_clock::now(); }) {
  ticker_.setObjectName(QStringLiteral("tmrElapsedTimeTicker"));
  ticker_.setInterval(services_.tickInterval);
  QObject::connect(&ticker_, &QTimer::timeout, &ticker_, [this] { Tick(); });
}

TRunController::~TRunController() {
  RequestStop();
  Join();
}

void TRunController::SetStartButton(TStartButtonRole role, bool enabled) {
  role_ = role;
  buttonEnabled_ = enabled;
  panel_.ShowStartButton(role, enabled);
}

void TRunController::DrivesListed(const std::vector<TDrive>& drives) {
  panel_.ShowDrives(drives);
  if (drives.empty()) panel_.ShowStatus("No drives found");
  // While a start is being planned or a job is live, the button keeps its state. Otherwise it is
  // enabled in its current role.
  if (!planning_ && !current_) SetStartButton(role_, true);
}

// Shows the button again with its last role and state, so it takes the new language's caption.
void TRunController::LanguageLoaded() { panel_.ShowStartButton(role_, buttonEnabled_); }

void TRunController::StartButtonClicked() {
  if (role_ == TStartButtonRole::Start)
    Start();
  else
    Cancel();
}

void TRunController::Start() {
  // A second click during the dialogs of a start is ignored. The guard below clears planning_ on
  // every return path, including exceptions.
  if (planning_) return;
  planning_ = true;
  struct TPlanning {
    bool& flag;
    ~TPlanning() { flag = false; }
  } planning{planning_};
  IUiService& ui = services_.ui;
  QWidget* parent = services_.dialogParent;
  // OK in the same-drive box reads the drive again and asks again.
  for (;;) {
    // Checked on each pass, because the window may have started closing, or a job may have
    // started, while a dialog's nested loop ran.
    if (closing_ || current_) return;
    const TRunChoices choices = panel_.ReadChoices();
    if (!choices.drive) return;

    TRunRequest request;
    request.source = choices.drive->devicePath;
    // The letter and the device come from the drive item, never from its caption.
    request.driveLetter = choices.drive->letter;
    request.originFilter = OriginFilterFromChecks(choices.camera, choices.software);
    // No sort item selected: "Sort by Month", selected once the run starts.
    request.sortMode = choices.sortMode.value_or(TSortMode::Month);
    request.blockSize = services_.blockSize;
    request.outputOwner = services_.outputOwner;
    TPlanSteps steps;
    steps.isRoot = ::geteuid() == 0;
    // The plan's open step goes through OpenOffThread, so the window keeps drawing while the drive
    // opens.
    steps.open = [this](const std::string& source) { return OpenOffThread(source); };
    // Answers none, as a cancelled picker does, when the window closed or a job started while the
    // picker was open.
    steps.outputFolder = [&]() -> std::optional<std::string> {
      if (closing_) return std::nullopt;
      const std::optional<QString> picked =
          ui.PickFolder(parent, Tr("Select a folder to save the restored images."));
      if (closing_ || current_ || !picked) return std::nullopt;
      return picked->toStdString();
    };

    std::optional<TRunPlan> plan;
    try {
      plan = PlanRun(request, services_.system, steps);
    } catch (const ESourceUnreadable& unreadable) {
      // An unreadable source gets an information box, except when the window is already closing.
      if (!closing_)
        ui.ShowMessageBox(parent, Tr(kCaption), QString::fromStdString(unreadable.what()),
                          TBoxButtons::Ok, TBoxIcon::Information);
      return;
    } catch (const ERunRefused& refusal) {
      if (closing_) return;
      // This is the only refusal whose box offers OK and Cancel; Cancel ends the start.
      if (refusal.Refusal() == TRunRefusal::OutputOnScannedDrive) {
        const TBoxAnswer answer = ui.ShowMessageBox(
            parent, Tr(kCaption),
            Tr("Please select a folder on a different drive!") + QLatin1Char('\n') +
                Tr("You can't save the files to the same drive they get recovered from."),
            TBoxButtons::OkCancel, TBoxIcon::Information);
        if (answer == TBoxAnswer::Ok) continue;
        return;
      }
      ui.ShowMessageBox(
          parent, Tr(kCaption), QString::fromStdString(refusal.what()), TBoxButtons::Ok,
          RefusesTheSource(refusal.Refusal()) ? TBoxIcon::Information : TBoxIcon::Warning);
      return;
    }
    // An empty plan, or a change during the dialogs, ends the start without a job.
    if (!plan || closing_ || current_) return;

    if (plan->mountedWarning) {
      const TBoxAnswer answer =
          ui.ShowMessageBox(parent, Tr(kCaption),
                            QString::fromStdString(*plan->mountedWarning) + QStringLiteral("\n\n") +
                                Tr("Press OK to scan it anyway."),
                            TBoxButtons::OkCancel, TBoxIcon::Warning);
      if (answer != TBoxAnswer::Ok || closing_ || current_) return;
    }
    // The panel is updated to the sort mode actually used only when the user had selected none.
    if (!choices.sortMode) panel_.SelectSortMode(request.sortMode);
    StartJob(std::move(*plan), request.source, choices.shutdown);
    return;
  }
}

TOpenOutcome TRunController::OpenOffThread(const std::string& source) {
  // Held while the drive opens: the window goes on drawing meanwhile.
  SetStartButton(TStartButtonRole::Start, false);
  IVolumeOpener& volumes = services_.volumes;
  std::future<TOpenOutcome> opening =
      std::async(std::launch::async, [&volumes, source] { return volumes.Open(source); });
  QEventLoop waiting;
  QTimer poll;
  poll.setInterval(kOpenPollMilliseconds);
  QObject::connect(&poll, &QTimer::timeout, &waiting, [&] {
    if (opening.wait_for(std::chrono::seconds(0)) == std::future_status::ready) waiting.quit();
  });
  // An open that has already finished skips the nested loop.
  if (opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    poll.start();
    // The nested loop handles window events, so clicks, timers and the window's own closing can
    // run during the wait.
    waiting.exec();
  }
  TOpenOutcome outcome = opening.get();
  // The button is enabled again only when not closing, because RequestStop may have run during the
  // wait.
  if (!closing_) SetStartButton(TStartButtonRole::Start, true);
  return outcome;
}

void TRunController::StartJob(TRunPlan plan, const std::string& devicePath, bool shutdown) {
  SetStartButton(TStartButtonRole::Start, false);
  tickerBusy_ = false;

  auto slot = std::make_unique<TJobSlot>();
  slot->job = std::make_unique<TRecoveryThread>(
      TRecoveryServices{services_.synchronizer, *this, services_.volumes, *this, *this,
                        [devicePath](char) { return devicePath; }},
      std::move(plan.options), std::move(plan.volume));
  TRecoveryThread* job = slot->job.get();
  job->ShutdownWhenDone = shutdown;
  TQtSynchronizer& synchronizer = services_.synchronizer;
  job->SetOnFinished(
      [this, &synchronizer, job] { synchronizer.Post([this, job] { JobReturned(job); }); });
  // current_ is set before Start, so the job's first calls already find it.
  current_ = std::move(slot);
  job->Start();

  panel_.ShowTimeRemaining(std::nullopt);
  SetStartButton(TStartButtonRole::Cancel, true);
  panel_.ShowResultLines();
}

void TRunController::Cancel() {
  if (!current_) return;
  // Held until the job has made its end call, so a new start never meets
  // the old job's last calls.
  SetStartButton(TStartButtonRole::Start, false);
  current_->job->AbortRequested = true;
  panel_.ShowRecoveryStatus("Aborting recovery operation...");
  current_->job->RequestStop();
}

void TRunController::ShutdownChanged(bool ticked) {
  if (current_) current_->job->ShutdownWhenDone = ticked;
}

std::optional<TRecoveryOptions> TRunController::CurrentJobOptions() const {
  if (!current_) return std::nullopt;
  return current_->job->Options();
}

std::optional<int32_t> TRunController::RestoredCountOfJob() const {
  if (!current_) return std::nullopt;
  return current_->job->RestoredCount.load();
}

void TRunController::Tick() {
  // Keeps a nested call of Tick from starting while one is in progress.
  if (tickerBusy_) return;
  tickerBusy_ = true;
  if (const std::optional<int32_t> restored = RestoredCountOfJob())
    panel_.ShowRestoredCount(*restored);
  // Whole seconds since JobStarted; startTime_ keeps its last value between runs.
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_() - startTime_);
  // No estimate yet, or one that can't be computed: the text stays.
  if (const std::optional<std::string> remaining =
          RemainingTimeText(elapsed.count(), recoveryProgress_))
    panel_.ShowTimeRemaining(*remaining);
  tickerBusy_ = false;
}

void TRunController::StopTicker() {
  ticker_.stop();
  Tick();
}

void TRunController::JobStarted() {
  recovering_ = true;
  startTime_ = clock_();
  // A zero interval leaves the ticks to direct calls of Tick.
  if (services_.tickInterval.count() > 0) ticker_.start();
}

void TRunController::JobEnded(const TJobEnd&) {
  // The final tick reads the job's count: before the job leaves its slot.
  StopTicker();
  recovering_ = false;
  SetStartButton(TStartButtonRole::Start, true);
  // The slot waits in ending_ until its thread's return note. A second end call finds current_
  // empty and moves nothing.
  if (current_) ending_.push_back(std::move(current_));
}

void TRunController::JobReturned(const TRecoveryThread* job) {
  if (current_ && current_->job.get() == job) {
    // It ended without an end call: the window must not wait for one.
    current_.reset();
    ticker_.stop();
    recovering_ = false;
    SetStartButton(TStartButtonRole::Start, true);
  } else {
    const auto returned = std::find_if(ending_.begin(), ending_.end(),
                                       [job](const auto& slot) { return slot->job.get() == job; });
    // Erasing the slot destroys its TRecoveryThread.
    if (returned != ending_.end()) ending_.erase(returned);  // joins
  }
  // Either branch may leave nothing running, so a deferred close gets its chance here.
  CloseIfIdle();
}

void TRunController::CloseWhenIdle(std::function<void()> close) {
  closeWhenIdle_ = std::move(close);
  CloseIfIdle();
}

void TRunController::CloseIfIdle() {
  // A pending close is held back while the window is closing.
  if (!closeWhenIdle_ || !Idle() || closing_) return;
  // The user's scan ended first; the replacement waits for the program.
  std::exchange(closeWhenIdle_, nullptr)();
}

void TRunController::UpdateRecoveryStatus(const std::string& text) {
  panel_.ShowRecoveryStatus(text);
}

void TRunController::UpdateStatus(const std::string& text) { panel_.ShowStatus(text); }

void TRunController::ShowProgress(const TProgressReport& progress) {
  // The bar is kept within 0..100 whatever the job reports. The finer progress value feeds the
  // remaining-time estimate in Tick.
  panel_.ShowProgressBar(std::clamp(progress.barPosition, 0, 100));
  recoveryProgress_ = progress.recoveryProgress;
}

void TRunController::ShowDonationDialog() {
  // Shown once the job's call has returned, so the job is not held by it.
  services_.synchronizer.Post([this] {
    if (!closing_) services_.ui.ShowDonationDialog(services_.dialogParent, QString());
  });
}

void TRunController::ShowMessageBox(const std::string& caption, const std::string& text,
                                    std::function<void()> closed) {
  // The box is non-modal, so this returns at once. The job's `closed` runs when the user closes
  // the box or when CloseBoxes ends it.
  services_.ui.ShowNoticeBox(services_.dialogParent, QString::fromStdString(caption),
                             QString::fromStdString(text), std::move(closed));
}

void TRunController::ShowUnreadableRange(const TUnreadableRange& range) {
  // The scan goes on; the status bar says where the drive could not be read
  // until the next status replaces it.
  panel_.ShowStatus("Unreadable bytes, read as zeros: " + UnreadableRangeText(range));
}

void TRunController::OpenFolder(const std::string& path) {
  // Called on the job's thread. The Qt call runs on the window's thread while the job waits, which
  // keeps the references captured by [&] valid. After Close it returns without running.
  services_.synchronizer.Synchronize(
      [&] { services_.ui.OpenFolder(QString::fromStdString(path)); });
}

void TRunController::PowerOff() {
  // Same hand-over as OpenFolder: the power-off request runs on the window's thread while the job
  // waits.
  services_.synchronizer.Synchronize([&] { services_.ui.PowerOff(); });
}

void TRunController::RequestStop() {
  // closing_ is set first, so the dialogs and the nested loop of a start in progress give up as
  // they return.
  closing_ = true;
  ticker_.stop();
  const auto stop = [](TJobSlot* slot) {
    if (!slot) return;
    slot->job->AbortRequested = true;
    slot->job->RequestStop();
  };
  stop(current_.get());
  // Ending jobs are asked to stop as well, because they may still be waiting for a box.
  for (const auto& slot : ending_) stop(slot.get());
}

void TRunController::Join() {
  // Destroying each slot destroys its TRecoveryThread. The window calls this only after releasing
  // the calls the jobs wait in.
  current_.reset();
  ending_.clear();
}

}  // namespace bw
