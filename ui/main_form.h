#pragma once
// The main window: the header with the program's name and the language
// picker, the pages Recover, Settings and About, and the status bar with the
// progress bar. Controls carry their design names as objectName.
//
// The window shows what it is told on its own thread; the recovery job, the
// drive discovery and the settings reach it through the methods below. It
// owns its workers: the current job, the jobs that have made their end call
// but not yet returned, the drive discovery and the update check. Closing the window stops
// and joins them all.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/recovery_options.h"
#include "i18n/language_list.h"
#include "i18n/language_resources.h"
#include "i18n/system_language.h"
#include "platform/invoking_user.h"
#include "ui/font_choice.h"
#include "ui/qt_synchronizer.h"
#include "ui/update_front_end.h"

class QComboBox;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace bw {

struct TDrive;
class ISystemQueries;
class IUiService;
class IVolumeOpener;
class TJobFrontEnd;
class TLanguagePicker;
class TOptionStore;
class TPanel;
class TRecoveryThread;
class TSettingsFile;
class TStartupThread;
class TRadioGroup;
class TStatusBar;
class TToolkitTranslation;
class TWrapCheckBox;

// The drive item chosen in the drive list: the letter and device kept with
// the item, not read back from its caption.
struct TDriveChoice {
  char letter = 0;
  std::string devicePath;
  QString caption;
};

// What the window works with. Left empty, each is the real one of this
// machine; tests put their own in place.
struct TWindowServices {
  explicit TWindowServices(IUiService& service) : ui(service) {}

  IUiService& ui;
  IVolumeOpener* volumes = nullptr;  // none: the read-only device opener
  ISystemQueries* system = nullptr;  // none: this machine's mounts and devices
  // The drive discovery of the start; none: this machine's drive table.
  std::function<std::vector<TDrive>()> listLogicalDrives;
  // The settings file; empty: beside the program, or the user's
  // configuration folder (chosen once at start).
  std::string settingsPath;
  // A root run for a user: what it creates goes to that user.
  std::optional<TInvokingUser> runFor;
  // The locale whose language a first start takes; none: the process's.
  std::optional<TLocaleEnvironment> locale;
  // The language list and tables; none: those compiled into the program.
  const ILanguageResources* languages = nullptr;
  // Where the toolkit's own translations lie; empty: the toolkit's folder.
  QString toolkitTranslations;
  // Bytes per read of a scan; 0: the job's own choice.
  uint32_t blockSize = 0;
  // The update check of the start.
  TUpdateServices update;
};

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  enum class TStartButtonAction { Start, Cancel };

  static constexpr int kClientWidth = 719;
  static constexpr int kClientHeight = 418;

  // Builds the window as laid out; FormCreate brings it into its first state.
  explicit TfrmMain(IUiService& ui, QWidget* parent = nullptr);
  explicit TfrmMain(TWindowServices services, QWidget* parent = nullptr);
  // Stops and joins the workers (when closing has not done so), then saves
  // the settings file once more.
  ~TfrmMain() override;

  // The start: the settings file, the language, the drive discovery, the
  // version, the stored options.
  void FormCreate();
  // Ends the program's event loop after the workers have been stopped and
  // joined.
  void TerminateApp();
  // Starts the update check with the program's file version.
  void DoUpdate();
  // The update check has not returned yet.
  bool UpdateCheckRunning() const { return updater_ && updater_->Running(); }

  // The settings file's path chosen at start (empty before FormCreate).
  std::string SettingsPath() const;
  const std::string& CurrentLanguage() const { return currentLanguage_; }
  // The languages the picker offers, item by item.
  const std::vector<TLanguageChoice>& LanguageIds() const { return languageIds_; }
  // The toolkit translation file installed by the last load; empty: none.
  const QString& ToolkitTranslationFile() const { return toolkitTranslationFile_; }

  // The window's face and the picker's size (chosen at start from the
  // installed fonts).
  void ApplyFonts(const TFontChoice& choice);
  QString UIFontName() const { return uiFontName_; }

  // Drive list: one item per drive, the first selected; the start button is
  // enabled afterwards even when the list is empty ("No drives found").
  void RecreateDriveList(const std::vector<TDrive>& drives);
  std::optional<TDriveChoice> SelectedDrive() const;

  // Whether a job runs: one that has not yet made its end call.
  bool JobLive() const { return current_ != nullptr; }
  // Jobs that have made their end call but have not returned yet.
  size_t EndingJobs() const { return ending_.size(); }
  // What the live job was told at its start.
  std::optional<TRecoveryOptions> CurrentJobOptions() const;

  // What a run shows. Texts come in English and are translated here.
  void SetRecovering(bool recovering) { recovering_ = recovering; }
  bool Recovering() const { return recovering_; }
  void StartTimer();
  void StopTimer();
  // Status label (between two spaces) and status bar.
  void UpdateRecoveryStatus(const std::string& englishText);
  // Status bar only.
  void UpdateStatus(const std::string& englishText);
  void ShowProgress(int barPosition, long double recoveryProgress);
  long double RecoveryProgress() const { return recoveryProgress_; }
  // The start button's action and its translated caption.
  void SetStartButtonAction(TStartButtonAction action);
  TStartButtonAction StartButtonAction() const { return startButtonAction_; }
  // Start action and caption, enabled: a job has ended.
  void ResetStartButton();
  // The result lines under the drive list, hidden until the first run.
  void ShowResultLines();

  // About page: "Version" gets a space and the program's file version.
  void SetVersionText(const QString& fileVersion);

  // Opens an address in the browser.
  void SurfTo(const QString& address);
  // Modal; `heading` replaces the dialog's heading when not empty.
  void ShowDonationDialog(const QString& heading = {});
  // Shown once the job's call has returned, so the job is not held by it.
  void QueueDonationDialog();

  // Time source of the remaining-time estimate (tests step it by hand).
  void SetClock(TClock clock) { clock_ = std::move(clock); }

 public slots:
  // Start button in its start role: choose the folder and start a run.
  void btnRecoverClick();
  // Start button in its cancel role.
  void btnCancelClick();
  // chkShutdown changed, by the user or the program.
  void chkShutdownClick();
  // chkCam, chkApp or grpSort changed: the option is stored.
  void OptionClick(QWidget* sender);
  // The option's control takes the stored state (chkCam, chkApp, grpSort).
  void LoadOption(QWidget* control);
  void SaveOption(QWidget* control);
  // The language loader: resolves the language, stores it, and applies its
  // table to the window.
  void readLanguage();
  // Fills the picker with the offered languages whose tables are shipped.
  void LoadLanguageList();
  // A language chosen in the picker (also the one shown already): stored,
  // then loaded.
  void cbb1Select(int index);
  // The web address on the About page.
  void urlClick();
  // The hidden button of the language dump.
  void btn2Click();
  // Writes the captions and hints the window shows to dump.ini in a folder
  // the developer picks.
  void DoDumpCaptions();
  // Once a second during a run, and once more when the run ends.
  void tmrElapsedTimeTickerTimer();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class TJobFrontEnd;
  // A job with the front end it reports to; the job goes first.
  struct TJobSlot;

  IVolumeOpener& Volumes();
  ISystemQueries& System();
  std::optional<TFileOwner> OutputOwner() const;
  // The drive can be scanned: a block device or image that opens read-only;
  // otherwise the user is told why.
  bool DriveCanBeRead(const TDriveChoice& drive);
  void StartRecovery(const TDriveChoice& drive, const std::string& outputFolder);
  // The job's end call moved it out of the current slot.
  void JobMadeEndCall(const TRecoveryThread* job);
  // A worker's note that its thread has returned: joined and freed here.
  void JobReturned(const TRecoveryThread* job);
  void StartupThreadStart();
  void StartupThreadReturned();
  void ReportSettingsFailure(const std::string& message);
  const ILanguageResources& Languages() const;
  // The remaining time takes the room of the value column of the results
  // block: every status text of the current language between two spaces,
  // and at least 100 px, so that "Estimating..." is never cut.
  void FitResultColumns();
  // The start button's width from its translated captions.
  void FitStartButton();
  // The window's face, behind a face that has all the letters of the loaded
  // texts where the window's face has only some of them.
  QStringList WindowFamilies(const std::vector<std::string>& captions,
                             const std::vector<std::string>& hints) const;
  // Asks every worker to stop, releases their calls and boxes, and joins
  // them unless a worker's call runs further up this thread's stack.
  void ShutDownWorkers();

  void BuildHeader();
  void BuildRecoverPage(QWidget* page);
  void BuildResultLines(QWidget* page);
  void BuildSettingsPage(QWidget* page);
  void BuildAboutPage(QWidget* page);
  void BuildStatusBar();
  void SetTabOrder();
  void ConnectEvents();
  void OnStartButtonClicked();
  // The current job's count of pictures restored; none while no job runs.
  std::optional<int32_t> RestoredCountOfJob() const;

  TWindowServices services_;
  IUiService& ui_;
  std::unique_ptr<IVolumeOpener> ownVolumes_;
  std::unique_ptr<ISystemQueries> ownSystem_;
  TClock clock_;
  QString uiFontName_;
  std::string currentLanguage_ = "ENGLISH";
  std::vector<TLanguageChoice> languageIds_;
  std::vector<std::string> captionsTable_;
  std::vector<std::string> hintsTable_;
  std::unique_ptr<TToolkitTranslation> toolkitTranslation_;
  QString toolkitTranslationFile_;
  std::string fileVersion_;

  std::unique_ptr<TSettingsFile> settingsIni_;
  std::unique_ptr<TOptionStore> options_;
  bool destroying_ = false;
  bool closing_ = false;

  // The controls, by their design names.
  TPanel* Panel1 = nullptr;
  QLabel* imgAppIcon = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label13 = nullptr;
  TLanguagePicker* cbb1 = nullptr;
  // -1 while the start fills the picker and loads the first language: its
  // choice handler then does nothing.
  int pickerTag_ = 0;
  TPanel* Panel7 = nullptr;
  TPanel* Panel9 = nullptr;
  QTabWidget* PageControl1 = nullptr;

  QLabel* Label9 = nullptr;
  QComboBox* cbbRecoverDrive = nullptr;
  QPushButton* btnRecover = nullptr;
  TWrapCheckBox* chkShutdown = nullptr;
  TPanel* pnl2 = nullptr;
  QLabel* lblRestoredCount = nullptr;
  QLabel* lblElapsedTime = nullptr;
  QLabel* lblStatus = nullptr;

  QCheckBox* chkCam = nullptr;
  QCheckBox* chkApp = nullptr;
  TRadioGroup* grpSort = nullptr;

  QLabel* lblVersion = nullptr;
  QLabel* lbl3 = nullptr;

  TStatusBar* sbMain = nullptr;
  QProgressBar* pbMainProgress = nullptr;
  QTimer* tmrElapsedTimeTicker = nullptr;
  QPushButton* btn2 = nullptr;

  TStartButtonAction startButtonAction_ = TStartButtonAction::Start;
  bool recovering_ = false;
  long double recoveryProgress_ = 0.0;
  bool tickerBusy_ = false;
  std::chrono::steady_clock::time_point startTime_{};

  // Workers reach the window only through this; declared before the
  // workers so that it outlives them.
  TQtSynchronizer synchronizer_;
  std::unique_ptr<TStartupThread> startupThread_;
  std::unique_ptr<TJobSlot> current_;
  std::vector<std::unique_ptr<TJobSlot>> ending_;
  std::unique_ptr<TUpdateFrontEnd> updater_;
};

}  // namespace bw
