/*
 * Builds the updater's settings from test overrides or program defaults and runs one updater
 * thread. The thread calls the IUpdateView methods on the window's thread, and they pass its texts
 * and bar position to the panel. When the thread finishes, Returned is queued to join it and print
 * any failure reason.
 */
#include "ui/update_front_end.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "settings/settings_location.h"
#include "ui/qt_synchronizer.h"
#include "ui/run_controller.h"
#include "ui/run_panel.h"
#include "update/printable_text.h"
#include "update/update_base.h"
#include "update/updater_thread.h"

namespace bw {
namespace {

std::string RunningProgramPath() {
  std::error_code error;
  // /proc/self/exe links to the running executable; on error the error code is dropped and the
  // path is empty.
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

}  // namespace

TUpdateFrontEnd::TUpdateFrontEnd(IRunPanel& panel, TRunController& runs,
                                 TQtSynchronizer& synchronizer, TUpdateServices services,
                                 QObject* parent)
    : QObject(parent),
      panel_(panel),
      runs_(runs),
      synchronizer_(synchronizer),
      services_(std::move(services)) {
  // An empty starter is replaced, so the thread always receives one.
  if (!services_.startScript) services_.startScript = StartScriptHeldUntilExit;
}

TUpdateFrontEnd::~TUpdateFrontEnd() {
  // Stopping first keeps the join from waiting out a whole transfer.
  RequestStop();
  thread_.reset();  // joins
}

void TUpdateFrontEnd::Start(const TMemIniFile& settings, const std::string& localVersion) {
  // thread_ is kept after the worker ends, so a second Start does nothing, even once the worker
  // has finished.
  if (thread_) return;
  TUpdaterSettings updater;
  updater.base = services_.base.value_or(UpdateBaseFromSettings(settings));
  // A base without a trailing slash gets one, so file names can be appended to it.
  if (updater.base.empty() || updater.base.back() != '/') updater.base += '/';
  updater.appPath = services_.appPath.empty() ? ExecutableFolder() : services_.appPath;
  updater.programPath =
      services_.programPath.empty() ? RunningProgramPath() : services_.programPath;
  if (services_.publicKey) updater.publicKey = *services_.publicKey;
  if (services_.selfUpdate) updater.selfUpdate = *services_.selfUpdate;

  thread_ = std::make_unique<TUpdaterThread>(synchronizer_, *this, std::move(updater),
                                             services_.startScript);
  thread_->LocalVersion = localVersion;
  // The callback runs on the worker thread. Post moves Returned to the window's thread, where the
  // join happens, because a thread cannot join itself.
  thread_->SetOnFinished([this] { synchronizer_.Post([this] { Returned(); }); });
  thread_->Start();
}

void TUpdateFrontEnd::RequestStop() {
  if (thread_) thread_->RequestStop();
}

void TUpdateFrontEnd::Join() {
  if (thread_) thread_->Join();
}

// False before Start and once the worker has finished.
bool TUpdateFrontEnd::Running() const { return thread_ && !thread_->Finished(); }

void TUpdateFrontEnd::Returned() {
  if (!thread_) return;
  thread_->Join();
  // There is no log; someone who started the program from a terminal sees
  // why. The reason may quote the server, whose text never reaches the
  // terminal raw.
  if (!thread_->FailureReason().empty())
    std::fprintf(stderr, "brindlewick: the update was given up: %s\n",
                 PrintableText(thread_->FailureReason()).c_str());
}

void TUpdateFrontEnd::UpdateRecoveryStatus(const std::string& text) {
  panel_.ShowRecoveryStatus(text);
}

void TUpdateFrontEnd::UpdateStatus(const std::string& text) { panel_.ShowStatus(text); }

void TUpdateFrontEnd::ShowProgress(const TProgressReport& progress) {
  // Only the bar: a scan's own progress, for its estimate, stays as it is.
  panel_.ShowProgressBar(progress.barPosition);
}

void TUpdateFrontEnd::CloseForUpdate() {
  // The flag is set before the close is handed to the run controller.
  closeRequested_ = true;
  // The user's scan ends first; the replacement waits for the program.
  runs_.CloseWhenIdle(services_.terminate);
}

}  // namespace bw
