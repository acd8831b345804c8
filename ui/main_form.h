#pragma once
// The main window: the header with the program's name and the language
// picker, the pages Recover, Settings and About, and the status bar with the
// progress bar. Controls carry their design names as objectName.
//
// The window builds its controls, lays them out, translates them and
// forwards what the user does. What a run does is the run controller's; the
// window is its run panel. It starts the drive discovery and the update
// check at start, and stops and joins every worker when it closes.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "i18n/language_list.h"
#include "i18n/language_resources.h"
#include "i18n/system_language.h"
#include "platform/invoking_user.h"
#include "ui/font_choice.h"
#include "ui/qt_synchronizer.h"
#include "ui/run_panel.h"
#include "ui/update_front_end.h"

class QComboBox;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace bw {

struct TDrive;
class ISystemQueries;
class IUiService;
class IVolumeOpener;
class TLanguagePicker;
class TOptionStore;
class TPanel;
class TRunController;
class TSettingsFile;
class TStartupThread;
class TRadioGroup;
class TStatusBar;
class TToolkitTranslation;
class TWrapCheckBox;

// What the window works with. Left empty, each is the real one of this
// machine; tests put their own in place.
struct TWindowServices {
  explicit TWindowServices(IUiService& service) : ui(service) {}

  IUiService& ui;
  IVolumeOpener* volumes = nullptr;  // none: the read-only device opener (disk service as needed)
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
  // The window's face; none: chosen from the fonts this system has.
  std::optional<TFontChoice> fonts;
  // The version the About page shows and the update check compares; none:
  // the one in the program's own file.
  std::optional<std::string> fileVersion;
  // The update check of the start.
  TUpdateServices update;
};

class TfrmMain : public QWidget, public IRunPanel {
  Q_OBJECT

 public:
  // Builds the window as laid out; FormCreate brings it into its first state.
  explicit TfrmMain(IUiService& ui, QWidget* parent = nullptr);
  explicit TfrmMain(TWindowServices services, QWidget* parent = nullptr);
  // Stops and joins the workers (when closing has not done so), then saves
  // the settings file once more.
  ~TfrmMain() override;

  // The start: the settings file, the language, the drive discovery, the
  // version, the stored options.
  void FormCreate();

  // IRunPanel
  void ShowStartButton(TStartButtonRole role, bool enabled) override;
  void ShowRestoredCount(int32_t count) override;
  void ShowTimeRemaining(const std::optional<std::string>& text) override;
  void ShowRecoveryStatus(const std::string& englishText) override;
  void ShowStatus(const std::string& englishText) override;
  void ShowProgressBar(int position) override;
  void ShowResultLines() override;
  void ShowDrives(const std::vector<TDrive>& drives) override;
  TRunChoices ReadChoices() override;
  void SelectSortMode(TSortMode mode) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  // The start button, in its start or its cancel role.
  void btnRecoverClick();
  // chkShutdown changed, by the user or the program.
  void chkShutdownClick();
  // chkCam, chkApp, chkNames or grpSort changed: the option is stored.
  void OptionClick(QWidget* sender);
  // A language chosen in the picker (also the one shown already): stored,
  // then loaded.
  void cbb1Select(int index);
  // The web address on the About page.
  void urlClick();
  // The hidden button of the language dump.
  void btn2Click();
  // Ends the program's event loop after the workers have been stopped and
  // joined: the update check's end of the program.
  void TerminateApp();

 private:
  IVolumeOpener& Volumes();
  ISystemQueries& System();
  std::optional<TFileOwner> OutputOwner() const;
  // The option's control takes the stored state (chkCam, chkApp, grpSort,
  // chkNames).
  void LoadOption(QWidget* control);
  void SaveOption(QWidget* control);
  // The language loader: resolves the language, stores it, and applies its
  // table to the window.
  void readLanguage();
  // Fills the picker with the offered languages whose tables are shipped.
  void LoadLanguageList();
  // Writes the captions and hints the window shows to dump.ini in a folder
  // the developer picks.
  void DoDumpCaptions();
  // Starts the update check with the program's file version.
  void DoUpdate();
  void StartupThreadStart();
  void StartupThreadReturned();
  void ReportSettingsFailure(const std::string& message);
  const ILanguageResources& Languages() const;
  // The window's face and the picker's size.
  void ApplyFonts(const TFontChoice& choice);
  // About page: "Version" gets a space and the program's file version.
  void SetVersionText(const QString& fileVersion);
  // The remaining time takes the room of the value column of the results
  // block: every status text of the current language between two spaces,
  // and at least 100 px, so that "Estimating..." is never cut.
  void FitResultColumns();
  // The start button's width from its translated captions.
  void FitStartButton();
  // chkNames takes the lines its caption needs; the sort group stands below it.
  void FitSettingsPage();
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

  TWindowServices services_;
  IUiService& ui_;
  std::unique_ptr<IVolumeOpener> ownVolumes_;
  std::unique_ptr<ISystemQueries> ownSystem_;
  QString uiFontName_;
  std::string currentLanguage_ = "ENGLISH";
  std::vector<TLanguageChoice> languageIds_;
  std::vector<std::string> captionsTable_;
  std::vector<std::string> hintsTable_;
  std::unique_ptr<TToolkitTranslation> toolkitTranslation_;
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
  TWrapCheckBox* chkNames = nullptr;
  TRadioGroup* grpSort = nullptr;

  QLabel* lblVersion = nullptr;
  QLabel* lbl3 = nullptr;

  TStatusBar* sbMain = nullptr;
  QProgressBar* pbMainProgress = nullptr;
  QPushButton* btn2 = nullptr;

  // Workers reach the window only through this; declared before the
  // workers so that it outlives them. The run controller and the update
  // check's glue are also the window's children, found among its objects;
  // they go as members, before the window's controls.
  TQtSynchronizer synchronizer_;
  std::unique_ptr<TStartupThread> startupThread_;
  std::unique_ptr<TRunController> runs_;
  std::unique_ptr<TUpdateFrontEnd> updater_;
};

}  // namespace bw
