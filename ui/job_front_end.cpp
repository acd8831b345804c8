#include "ui/job_front_end.h"

#include "engine/scan_summary.h"
#include "ui/main_form.h"
#include "ui/ui_service.h"

namespace bw {

TJobFrontEnd::TJobFrontEnd(TfrmMain& form, ISynchronizer& synchronizer, IUiService& ui)
    : form_(form), synchronizer_(synchronizer), ui_(ui) {}

void TJobFrontEnd::SetRecovering(bool recovering) {
  form_.SetRecovering(recovering);
  // Every ending of a job clears the flag: its end call.
  if (!recovering) form_.JobMadeEndCall(job_);
}

void TJobFrontEnd::StartTimer() { form_.StartTimer(); }

void TJobFrontEnd::StopTimer() { form_.StopTimer(); }

void TJobFrontEnd::UpdateRecoveryStatus(const std::string& text) {
  form_.UpdateRecoveryStatus(text);
}

void TJobFrontEnd::UpdateStatus(const std::string& text) { form_.UpdateStatus(text); }

void TJobFrontEnd::ShowProgress(const TProgressReport& progress) {
  form_.ShowProgress(progress.barPosition, progress.recoveryProgress);
}

void TJobFrontEnd::ResetStartButton() { form_.ResetStartButton(); }

void TJobFrontEnd::ShowDonationDialog() { form_.QueueDonationDialog(); }

void TJobFrontEnd::ShowMessageBox(const std::string& caption, const std::string& text,
                                  std::function<void()> closed) {
  ui_.ShowNoticeBox(&form_, QString::fromStdString(caption), QString::fromStdString(text),
                    std::move(closed));
}

void TJobFrontEnd::ShowUnreadableRange(const TUnreadableRange& range) {
  // The scan goes on; the status bar says where the drive could not be read
  // until the next status replaces it.
  form_.UpdateStatus("Unreadable bytes, read as zeros: " + UnreadableRangeText(range));
}

void TJobFrontEnd::OpenFolder(const std::string& path) {
  synchronizer_.Synchronize([&] { ui_.OpenFolder(QString::fromStdString(path)); });
}

void TJobFrontEnd::PowerOff() {
  synchronizer_.Synchronize([&] { ui_.PowerOff(); });
}

}  // namespace bw
