#pragma once
// What one recovery job sees of the window: its view, and the desktop's
// folder opening and power-off. Calls of the view arrive on the window's
// thread inside synchronised calls; the job opens the folder and powers off
// from its own thread, so those two are handed to the window's thread here.
// One per job, owned with the job and outliving it.
#include <string>

#include "engine/recovery_view.h"
#include "engine/synchronizer.h"
#include "platform/shell.h"

namespace bw {

class IUiService;
class TfrmMain;
class TRecoveryThread;

class TJobFrontEnd final : public IRecoveryView, public IShell, public IPowerControl {
 public:
  TJobFrontEnd(TfrmMain& form, ISynchronizer& synchronizer, IUiService& ui);

  // The job this front end serves; set once the job exists.
  void Attach(const TRecoveryThread* job) { job_ = job; }

  // IRecoveryView
  void SetRecovering(bool recovering) override;
  void StartTimer() override;
  void StopTimer() override;
  void UpdateRecoveryStatus(const std::string& text) override;
  void UpdateStatus(const std::string& text) override;
  void ShowProgress(const TProgressReport& progress) override;
  void ResetStartButton() override;
  void ShowDonationDialog() override;
  void ShowMessageBox(const std::string& caption, const std::string& text,
                      std::function<void()> closed) override;
  void ShowUnreadableRange(const TUnreadableRange& range) override;

  // IShell, IPowerControl: called on the job's thread.
  void OpenFolder(const std::string& path) override;
  void PowerOff() override;

 private:
  TfrmMain& form_;
  ISynchronizer& synchronizer_;
  IUiService& ui_;
  const TRecoveryThread* job_ = nullptr;
};

}  // namespace bw
