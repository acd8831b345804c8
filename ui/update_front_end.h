#pragma once
// The window's side of the update check: starts the worker at start, shows
// its texts and bar on the run panel, and ends the program when the worker
// has handed over to the replacement script, but never in the middle of a
// scan: the run controller lets the running scan finish first. Owns the
// worker and joins it. Like the run controller, a child of the window.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update/script_start.h"
#include "update/update_view.h"

namespace bw {

class IRunPanel;
class TMemIniFile;
class TQtSynchronizer;
class TRunController;
class TUpdaterThread;

// What the window's update check works with. Left empty, each is what this
// program and its settings say; tests put their own in place.
struct TUpdateServices {
  std::optional<std::string> base;       // none: [update] UpdateBase, else the default
  std::string appPath;                   // empty: the program's folder
  std::string programPath;               // empty: the running program's file
  std::optional<std::string> publicKey;  // none: the compiled key
  std::optional<bool> selfUpdate;        // none: as the build says
  TScriptStarter startScript;            // empty: the real start
  std::function<void()> terminate;       // empty: the window's TerminateApp
};

class TUpdateFrontEnd final : public QObject, public IUpdateView {
  Q_OBJECT

 public:
  // `services.terminate` must be set.
  TUpdateFrontEnd(IRunPanel& panel, TRunController& runs, TQtSynchronizer& synchronizer,
                  TUpdateServices services, QObject* parent = nullptr);
  ~TUpdateFrontEnd() override;

  // Starts the check once, for the program of version `localVersion`.
  void Start(const TMemIniFile& settings, const std::string& localVersion);
  // The window closes: the transfer ends at once.
  void RequestStop();
  // Waits for the worker after RequestStop (it ends within about a second).
  void Join();
  // The worker has not returned yet.
  bool Running() const;
  // The worker asked to close the program; it closes once no scan runs.
  bool CloseRequested() const { return closeRequested_; }

  // IUpdateView, on the window's thread.
  void UpdateRecoveryStatus(const std::string& text) override;
  void UpdateStatus(const std::string& text) override;
  void ShowProgress(const TProgressReport& progress) override;
  void CloseForUpdate() override;

 private:
  void Returned();

  IRunPanel& panel_;
  TRunController& runs_;
  TQtSynchronizer& synchronizer_;
  TUpdateServices services_;
  bool closeRequested_ = false;
  std::unique_ptr<TUpdaterThread> thread_;
};

}  // namespace bw
