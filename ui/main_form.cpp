#include "ui/main_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "engine/remaining_time.h"
#include "i18n/translate.h"
#include "platform/drive_table.h"
#include "ui/artwork.h"
#include "ui/control_text.h"
#include "ui/controls.h"
#include "ui/design_colours.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "ui/status_bar.h"
#include "ui/ui_service.h"
#include "ui/web_addresses.h"
#include "ui/wrap_check_box.h"

namespace bw {

namespace {

constexpr int kHeaderHeight = 46;
constexpr int kTitlePixels = 20;
constexpr int kTaglinePixels = 12;
constexpr int kAboutPixels = 15;
constexpr int kResultLineHeight = 18;
constexpr int kResultValueWidth = 100;
constexpr int kStatusMinWidth = 88;
constexpr int kResultLineSpacing = 4;
constexpr int kDroppedDriveItems = 20;
constexpr int kPickerItemHeight = 30;

QString Tr(const std::string& englishText) {
  return QString::fromStdString(Translate(englishText));
}

// A font that only sets its pixel size (and boldness): the face comes from
// the window.
QFont SizedFont(int pixels, bool bold = false) {
  QFont font;
  font.setPixelSize(pixels);
  if (bold) font.setBold(true);
  return font;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette colours = widget->palette();
  colours.setColor(QPalette::WindowText, colour);
  widget->setPalette(colours);
}

QLabel* NewAutoSizeLabel(const char* name, const QString& text, QWidget* parent, int left,
                         int top) {
  auto* label = NewControl<QLabel>(name, text, parent);
  label->move(left, top);
  MakeAutoSize(label);
  return label;
}

}  // namespace

TfrmMain::TfrmMain(IUiService& ui, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui_(ui),
      clock_([] { return std::chrono::steady_clock::now(); }) {
  MarkAsControl(this, "frmMain");
  setWindowTitle(QStringLiteral("Brindlewick"));
  setFixedSize(kClientWidth, kClientHeight);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kWindowColour);
  setPalette(colours);
  setAutoFillBackground(true);

  BuildHeader();
  PageControl1 = NewControl<QTabWidget>("PageControl1", this);
  PageControl1->setGeometry(4, 49, 712, 344);
  PageControl1->tabBar()->setAttribute(Qt::WA_Hover);
  auto* TabSheet1 = NewControl<QWidget>("TabSheet1");
  auto* TabSheet2 = NewControl<QWidget>("TabSheet2");
  auto* TabSheet5 = NewControl<QWidget>("TabSheet5");
  PageControl1->addTab(TabSheet1, QStringLiteral("Recover"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Settings"));
  PageControl1->addTab(TabSheet5, QStringLiteral("About"));
  BuildRecoverPage(TabSheet1);
  BuildSettingsPage(TabSheet2);
  BuildAboutPage(TabSheet5);
  PageControl1->setCurrentIndex(0);
  BuildStatusBar();

  tmrElapsedTimeTicker = new QTimer(this);
  tmrElapsedTimeTicker->setObjectName(QStringLiteral("tmrElapsedTimeTicker"));
  tmrElapsedTimeTicker->setInterval(1000);

  btn2 = NewControl<QPushButton>("btn2", QStringLiteral("btn2"), this);
  btn2->hide();

  ApplyFonts(WindowFontOfThisSystem());
  SetTabOrder();
  ConnectEvents();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::BuildHeader() {
  Panel1 = NewControl<TPanel>("Panel1", this);
  Panel1->setGeometry(0, 0, kClientWidth, kHeaderHeight);
  Panel1->setColour(kHeaderColour);

  imgAppIcon = NewControl<QLabel>("imgAppIcon", Panel1);
  imgAppIcon->setGeometry(8, 8, 32, 32);
  imgAppIcon->setPixmap(AppIcon().pixmap(32, 32));

  Label1 = NewControl<QLabel>("Label1", QStringLiteral("Brindlewick"), Panel1);
  Label1->setGeometry(46, 0, 241, 26);
  Label1->setFont(SizedFont(kTitlePixels, true));
  SetTextColour(Label1, kHeaderTitleColour);

  Label13 = NewControl<QLabel>("Label13", QStringLiteral("Get lost pictures back."), Panel1);
  Label13->setGeometry(47, 24, 119, 16);
  Label13->setFont(SizedFont(kTaglinePixels));
  SetTextColour(Label13, kHeaderTaglineColour);
  // The design's size fits its text in the design's face only; a wider face
  // gets the room it needs.
  Label13->setMinimumSize(Label13->size());
  MakeAutoSize(Label13);

  // The language picker; its items and their drawing come with the languages.
  cbb1 = NewControl<QComboBox>("cbb1", Panel1);
  cbb1->setGeometry(538, 5, 177, 36);
  cbb1->setIconSize(QSize(24, kPickerItemHeight - 6));

  Panel7 = NewControl<TPanel>("Panel7", this);
  Panel7->setGeometry(0, kHeaderHeight, kClientWidth, 1);
  Panel7->setColour(kGreyLineColour);
  Panel9 = NewControl<TPanel>("Panel9", this);
  Panel9->setGeometry(0, kHeaderHeight + 1, kClientWidth, 1);
  Panel9->setColour(kWhiteLineColour);
}

void TfrmMain::BuildRecoverPage(QWidget* page) {
  Label9 = NewControl<QLabel>(
      "Label9", QStringLiteral("Select the Drive where your Pictures where lost:"), page);
  Label9->setGeometry(3, 18, 693, 49);
  Label9->setWordWrap(true);
  Label9->setAlignment(Qt::AlignLeft | Qt::AlignBottom);

  cbbRecoverDrive = NewControl<QComboBox>("cbbRecoverDrive", page);
  cbbRecoverDrive->setGeometry(3, 71, 336, 30);
  cbbRecoverDrive->setMaxVisibleItems(kDroppedDriveItems);
  cbbRecoverDrive->setToolTip(QStringLiteral("Select a drive to recover"));

  btnRecover = NewControl<QPushButton>("btnRecover", QStringLiteral("Doro za Davuredu"), page);
  btnRecover->setGeometry(345, 70, 152, 37);
  btnRecover->setToolTip(QStringLiteral("Start recovery"));
  btnRecover->setDefault(true);
  btnRecover->setEnabled(false);

  BuildResultLines(page);

  chkShutdown = NewControl<TWrapCheckBox>("chkShutdown",
                                          QStringLiteral("Turn off computer when finished"), page);
  chkShutdown->setGeometry(350, 113, 351, 47);
  chkShutdown->setToolTip(
      QStringLiteral("Turns off the PC when Brindlewick finished recovering your pictures..."));
  // The result lines' panel reaches under the check box; the box stays on
  // top so that it keeps its clicks.
  chkShutdown->raise();
}

// pnl2 holds two columns side by side, each as wide as its widest line: the
// names at the left, the values at the right, one line under the other.
void TfrmMain::BuildResultLines(QWidget* page) {
  pnl2 = NewControl<TPanel>("pnl2", page);
  pnl2->setGeometry(2, 131, 591, 97);
  auto* columns = new QHBoxLayout(pnl2);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);

  const auto newColumn = [this, columns](const char* name) {
    auto* column = NewControl<TPanel>(name, pnl2);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(kResultLineSpacing);
    columns->addWidget(column);
    return std::pair{column, lines};
  };
  const auto addLine = [](QVBoxLayout* lines, const char* name, const QString& text,
                          Qt::Alignment alignment) {
    auto* label = NewControl<QLabel>(name, text, lines->parentWidget());
    label->setFixedHeight(kResultLineHeight);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // Placed at the column's left: a line of fixed width then doesn't hold
    // the column to its own width.
    lines->addWidget(label, 0, Qt::AlignLeft);
    return label;
  };

  auto [pnl4, names] = newColumn("pnl4");
  addLine(names, "Label6", QStringLiteral("Pictures restored:"), Qt::AlignLeft);
  addLine(names, "Label3", QStringLiteral("Time remaining:"), Qt::AlignLeft);
  addLine(names, "Label5", QStringLiteral("Status:"), Qt::AlignLeft);
  names->addStretch();

  auto [pnl3, values] = newColumn("pnl3");
  lblRestoredCount = addLine(values, "lblRestoredCount", QStringLiteral("0 "), Qt::AlignRight);
  lblRestoredCount->setFixedWidth(kResultValueWidth);
  lblElapsedTime = addLine(values, "lblElapsedTime", QString(), Qt::AlignRight);
  lblElapsedTime->setFixedWidth(kResultValueWidth);
  lblStatus = addLine(values, "lblStatus", QString(), Qt::AlignLeft);
  lblStatus->setMinimumWidth(kStatusMinWidth);
  values->addStretch();
  columns->addStretch();

  pnl2->hide();
}

void TfrmMain::BuildSettingsPage(QWidget* page) {
  auto* GroupBox1 =
      NewControl<QGroupBox>("GroupBox1", QStringLiteral("Only recover pictures made by:"), page);
  GroupBox1->setGeometry(3, 11, 692, 112);
  chkCam = NewControl<QCheckBox>("chkCam", QStringLiteral("a Cam / Phone"), GroupBox1);
  chkCam->setGeometry(10, 33, 680, 25);
  chkCam->setToolTip(QStringLiteral("Only recover pictures, created by a Digicam"));
  chkApp = NewControl<QCheckBox>("chkApp", QStringLiteral("a Graphic Software"), GroupBox1);
  chkApp->setGeometry(10, 58, 680, 25);
  chkApp->setToolTip(
      QStringLiteral("Only recover pictures, created or edited by a editing software"));

  grpSort = NewControl<TRadioGroup>("grpSort", page);
  grpSort->setGeometry(3, 128, 692, 129);
  grpSort->setTitle(QStringLiteral("Sort pictures into folders:"));
  grpSort->setItems({QStringLiteral("Don't sort"), QStringLiteral("Sort by Day"),
                     QStringLiteral("Sort by Month"), QStringLiteral("Sort by Year")});
  // The design's selection; the option handler is connected only afterwards.
  grpSort->setItemIndex(2);
}

void TfrmMain::BuildAboutPage(QWidget* page) {
  const QFont aboutFont = SizedFont(kAboutPixels);
  NewAutoSizeLabel("Label2", QStringLiteral("Brindlewick"), page, 32, 23)->setFont(aboutFont);
  lblVersion = NewAutoSizeLabel("lblVersion", QStringLiteral("Version"), page, 32, 39);
  lblVersion->setFont(aboutFont);
  NewAutoSizeLabel("Label8", QStringLiteral("\u00A9 2026 Brindlewick. All rights reserved."), page,
                   32, 70)
      ->setFont(aboutFont);
  lbl3 = NewAutoSizeLabel("lbl3", QString::fromLatin1(kWebsiteAddress), page, 32, 90);
  lbl3->setFont(aboutFont);
  lbl3->setToolTip(QStringLiteral("Click to visit our website"));
  lbl3->setCursor(Qt::PointingHandCursor);
  SetTextColour(lbl3, kLinkColour);
  lbl3->installEventFilter(this);
}

void TfrmMain::BuildStatusBar() {
  sbMain = NewControl<TStatusBar>("sbMain", this);
  sbMain->setGeometry(0, kClientHeight - TStatusBar::kHeight, kClientWidth, TStatusBar::kHeight);
  sbMain->setPanelText(QStringLiteral("Ready!"));

  pbMainProgress = NewControl<QProgressBar>("pbMainProgress");
  pbMainProgress->setRange(0, 100);
  pbMainProgress->setValue(0);
  pbMainProgress->setTextVisible(false);
  sbMain->setCellWidget(pbMainProgress);
}

void TfrmMain::ApplyFonts(const TFontChoice& choice) {
  uiFontName_ = choice.family;
  QFont windowFont(choice.family);
  windowFont.setPixelSize(kWindowFontPixels);
  setFont(windowFont);

  QFont pickerFont(choice.family);
  pickerFont.setPixelSize(choice.pickerKeepsOwnSize ? kPickerFontPixels : kWindowFontPixels);
  cbb1->setFont(pickerFont);

  FitAutoSizeLabels(this);
}

void TfrmMain::SetTabOrder() {
  QWidget::setTabOrder(cbbRecoverDrive, btnRecover);
  QWidget::setTabOrder(btnRecover, chkShutdown);
  QWidget::setTabOrder(chkCam, chkApp);
  QWidget::setTabOrder(chkApp, grpSort->button(0));
  for (int i = 1; i < grpSort->count(); ++i)
    QWidget::setTabOrder(grpSort->button(i - 1), grpSort->button(i));
}

void TfrmMain::ConnectEvents() {
  connect(btnRecover, &QPushButton::clicked, this, &TfrmMain::OnStartButtonClicked);
  connect(chkShutdown, &TWrapCheckBox::toggled, this, &TfrmMain::chkShutdownClick);
  connect(chkCam, &QCheckBox::toggled, this, [this] { OptionClick(chkCam); });
  connect(chkApp, &QCheckBox::toggled, this, [this] { OptionClick(chkApp); });
  connect(grpSort, &TRadioGroup::itemClicked, this, [this] { OptionClick(grpSort); });
  connect(btn2, &QPushButton::clicked, this, &TfrmMain::btn2Click);
  connect(tmrElapsedTimeTicker, &QTimer::timeout, this, &TfrmMain::tmrElapsedTimeTickerTimer);

  // The start button is the window's default button: Enter presses it
  // wherever the focus is.
  for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(key, this);
    connect(shortcut, &QShortcut::activated, this, [this] {
      if (btnRecover->isEnabled() && btnRecover->isVisible()) btnRecover->animateClick();
    });
  }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbl3 && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && lbl3->rect().contains(mouse->position().toPoint())) {
      urlClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::RecreateDriveList(const std::vector<TDrive>& drives) {
  btnRecover->setEnabled(false);
  cbbRecoverDrive->clear();
  const QIcon driveIcon = QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                           style()->standardIcon(QStyle::SP_DriveHDIcon));
  for (const TDrive& drive : drives) {
    cbbRecoverDrive->addItem(driveIcon, QString::fromStdString(drive.caption));
    const int item = cbbRecoverDrive->count() - 1;
    cbbRecoverDrive->setItemData(item, QChar::fromLatin1(drive.letter), Qt::UserRole);
    cbbRecoverDrive->setItemData(item, QString::fromStdString(drive.devicePath), Qt::UserRole + 1);
  }
  if (drives.empty()) UpdateStatus("No drives found");
  cbbRecoverDrive->setCurrentIndex(drives.empty() ? -1 : 0);
  btnRecover->setEnabled(true);
  cbbRecoverDrive->setFocus(Qt::OtherFocusReason);
}

std::optional<TDriveChoice> TfrmMain::SelectedDrive() const {
  const int item = cbbRecoverDrive->currentIndex();
  if (item < 0) return std::nullopt;
  return TDriveChoice{cbbRecoverDrive->itemData(item, Qt::UserRole).toChar().toLatin1(),
                      cbbRecoverDrive->itemData(item, Qt::UserRole + 1).toString().toStdString(),
                      cbbRecoverDrive->itemText(item)};
}

void TfrmMain::StartTimer() {
  startTime_ = clock_();
  tmrElapsedTimeTicker->start();
}

void TfrmMain::StopTimer() {
  tmrElapsedTimeTicker->stop();
  tmrElapsedTimeTickerTimer();
}

void TfrmMain::tmrElapsedTimeTickerTimer() {
  if (tickerBusy_) return;
  tickerBusy_ = true;
  if (const std::optional<int32_t> restored = RestoredCountOfJob())
    lblRestoredCount->setText(QString::number(*restored) + QLatin1Char(' '));
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_() - startTime_);
  // No estimate yet, or one that can't be computed: the text stays.
  if (const std::optional<std::string> remaining =
          RemainingTimeText(elapsed.count(), recoveryProgress_))
    lblElapsedTime->setText(QString::fromStdString(*remaining));
  tickerBusy_ = false;
}

std::optional<int32_t> TfrmMain::RestoredCountOfJob() const {
  // Filled in once the window owns a recovery job.
  return std::nullopt;
}

void TfrmMain::UpdateRecoveryStatus(const std::string& englishText) {
  lblStatus->setText(QLatin1Char(' ') + Tr(englishText) + QLatin1Char(' '));
  UpdateStatus(englishText);
}

void TfrmMain::UpdateStatus(const std::string& englishText) {
  sbMain->setPanelText(Tr(englishText));
}

void TfrmMain::ShowProgress(int barPosition, long double recoveryProgress) {
  pbMainProgress->setValue(std::clamp(barPosition, 0, 100));
  recoveryProgress_ = recoveryProgress;
}

void TfrmMain::SetStartButtonAction(TStartButtonAction action) {
  startButtonAction_ = action;
  btnRecover->setText(Tr(action == TStartButtonAction::Start ? "Doro za Davuredu" : "Cancel"));
}

void TfrmMain::ShowResultLines() { pnl2->show(); }

void TfrmMain::SetVersionText(const QString& fileVersion) {
  SetCaption(lblVersion, CaptionOf(lblVersion) + QLatin1Char(' ') + fileVersion);
}

void TfrmMain::SurfTo(const QString& address) { ui_.OpenAddress(address); }

void TfrmMain::ShowDonationDialog(const QString& heading) { ui_.ShowDonationDialog(this, heading); }

void TfrmMain::OnStartButtonClicked() {
  if (startButtonAction_ == TStartButtonAction::Start)
    btnRecoverClick();
  else
    btnCancelClick();
}

void TfrmMain::btnRecoverClick() {
  // Wired to the recovery job: folder picker, same-drive rule, job start.
}

void TfrmMain::btnCancelClick() {
  // Wired to the recovery job: abort request and status.
}

void TfrmMain::chkShutdownClick() {
  // Wired to the recovery job: a live job takes the new state.
}

void TfrmMain::OptionClick(QWidget*) {
  // Wired to the settings file: the option is stored.
}

void TfrmMain::btn2Click() {
  // Wired to the language loader: the dump of captions and hints.
}

void TfrmMain::urlClick() { SurfTo(QString::fromLatin1(kWebsiteAddress)); }

}  // namespace bw
