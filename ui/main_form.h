#pragma once
// The main window: the header with the program's name and the language
// picker, the pages Recover, Settings and About, and the status bar with the
// progress bar. Controls carry their design names as objectName.
//
// The window shows what it is told on its own thread; the recovery job, the
// drive discovery and the settings reach it through the methods below.
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/font_choice.h"

class QComboBox;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace bw {

struct TDrive;
class IUiService;
class TPanel;
class TRadioGroup;
class TStatusBar;
class TWrapCheckBox;

// The drive item chosen in the drive list: the letter and device kept with
// the item, not read back from its caption.
struct TDriveChoice {
  char letter = 0;
  std::string devicePath;
  QString caption;
};

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  enum class TStartButtonAction { Start, Cancel };

  static constexpr int kClientWidth = 719;
  static constexpr int kClientHeight = 418;

  explicit TfrmMain(IUiService& ui, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The window's face and the picker's size (chosen at start from the
  // installed fonts).
  void ApplyFonts(const TFontChoice& choice);
  QString UIFontName() const { return uiFontName_; }

  // Drive list: one item per drive, the first selected; the start button is
  // enabled afterwards even when the list is empty ("No drives found").
  void RecreateDriveList(const std::vector<TDrive>& drives);
  std::optional<TDriveChoice> SelectedDrive() const;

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
  void ResetStartButton() { SetStartButtonAction(TStartButtonAction::Start); }
  // The result lines under the drive list, hidden until the first run.
  void ShowResultLines();

  // About page: "Version" gets a space and the program's file version.
  void SetVersionText(const QString& fileVersion);

  // Opens an address in the browser.
  void SurfTo(const QString& address);
  // Modal; `heading` replaces the dialog's heading when not empty.
  void ShowDonationDialog(const QString& heading = {});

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
  // The web address on the About page.
  void urlClick();
  // The hidden button of the language dump.
  void btn2Click();
  // Once a second during a run, and once more when the run ends.
  void tmrElapsedTimeTickerTimer();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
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

  IUiService& ui_;
  TClock clock_;
  QString uiFontName_;

  // The controls, by their design names.
  TPanel* Panel1 = nullptr;
  QLabel* imgAppIcon = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label13 = nullptr;
  QComboBox* cbb1 = nullptr;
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
};

}  // namespace bw
