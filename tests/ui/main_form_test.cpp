// The main window as laid out at start: places and sizes of the controls,
// their first state, fonts, keyboard order, the drive list and what a run
// shows.
#include "ui/main_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "platform/drive_table.h"
#include "ui/control_text.h"
#include "ui/controls.h"
#include "ui/fake_ui_service.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "ui/run_controller.h"
#include "ui/status_bar.h"
#include "ui/web_addresses.h"
#include "ui/window_parts.h"
#include "ui/window_rig.h"
#include "ui/wrap_check_box.h"

namespace bw {

namespace {

// Marks a row whose control may grow to its size hint. Such a row is checked against the hint
// expanded to at least the given size, so a row given as 0 by 0 must match the hint exactly.
constexpr bool kFitsText = true;

// Looks the child up by object name and by type, so a control that exists under another type also
// counts as missing. A miss ends the whole run through qFatal, so callers use the pointer without
// a null check.
template <class TWidget = QWidget>
TWidget* Control(TfrmMain& form, const char* name) {
  auto* widget = form.findChild<TWidget*>(QString::fromLatin1(name));
  if (!widget) qFatal("no control %s", name);
  return widget;
}

// The parent a control's place is measured in: a page's own widget for
// controls on a page, the tab widget for a page.
QString LayoutParentName(QWidget* widget) {
  // A page's parent is the stack inside the tab widget, so one more step up names the tab widget
  // itself, for example PageControl1 for TabSheet1.
  QWidget* parent = widget->parentWidget();
  if (auto* stack = qobject_cast<QStackedWidget*>(parent))
    return stack->parentWidget()->objectName();
  return parent->objectName();
}

// Only letter, device path and caption are set; every other TDrive field keeps its default.
TDrive Drive(char letter, const char* device, const char* caption) {
  TDrive drive;
  drive.letter = letter;
  drive.devicePath = device;
  drive.caption = caption;
  return drive;
}

}  // namespace

class TMainFormTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs init before each test function, so every test gets a fresh form and a fake service
  // with empty scripts and records.
  void init() {
    ui_ = std::make_unique<test::TFakeUiService>();
    form_ = std::make_unique<TfrmMain>(*ui_);
  }
  void cleanup() {
    // The form is released before the service it was built on by reference.
    form_.reset();
    ui_.reset();
  }

  // Labels marked kFitsText take the size of their text, but not less than
  // the size given.
  void controlsSitAtTheirDesignPlaces_data() {
    // The row tag is the control's object name; the test function reads it back through
    // currentDataTag.
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<bool>("fitsText");
    // fitsText defaults to false, which demands the exact design size.
    const auto row = [](const char* name, const char* parent, int x, int y, int w, int h,
                        bool fitsText = false) {
      QTest::newRow(name) << QString::fromLatin1(parent) << QRect(x, y, w, h) << fitsText;
    };
    row("Panel1", "frmMain", 0, 0, 719, 46);
    row("Label1", "Panel1", 46, 0, 241, 26);
    row("Label13", "Panel1", 47, 24, 119, 16, kFitsText);
    row("imgAppIcon", "Panel1", 8, 8, 32, 32);
    row("cbb1", "Panel1", 538, 5, 177, 36);
    row("Panel7", "frmMain", 0, 46, 719, 1);
    row("Panel9", "frmMain", 0, 47, 719, 1);
    row("PageControl1", "frmMain", 4, 49, 712, 344);
    row("Label9", "TabSheet1", 3, 18, 693, 49);
    row("cbbRecoverDrive", "TabSheet1", 3, 71, 336, 30);
    row("btnRecover", "TabSheet1", 345, 70, 152, 37);
    row("chkShutdown", "TabSheet1", 350, 113, 351, 47);
    row("pnl2", "TabSheet1", 2, 131, 591, 97);
    row("GroupBox1", "TabSheet2", 3, 11, 692, 112);
    row("chkCam", "GroupBox1", 10, 33, 680, 25);
    row("chkApp", "GroupBox1", 10, 58, 680, 25);
    row("grpSort", "TabSheet2", 3, 128, 692, 129);
    // The About labels give no size, so with kFitsText each must be exactly as large as its size
    // hint.
    row("Label2", "TabSheet5", 32, 23, 0, 0, kFitsText);
    row("lblVersion", "TabSheet5", 32, 39, 0, 0, kFitsText);
    row("Label8", "TabSheet5", 32, 70, 0, 0, kFitsText);
    row("lbl3", "TabSheet5", 32, 90, 0, 0, kFitsText);
    row("sbMain", "frmMain", 0, 393, 719, 25);
  }
  void controlsSitAtTheirDesignPlaces() {
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(bool, fitsText);
    QWidget* control = FindControl(form_.get(), QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    QCOMPARE(LayoutParentName(control), parent);
    QCOMPARE(control->pos(), place.topLeft());
    // For example, a fitting label with a hint of 100 by 14 and a design size of 119 by 16 must be
    // 119 by 16; a hint of 130 by 14 must give 130 by 16.
    QCOMPARE(control->size(),
             fitsText ? control->sizeHint().expandedTo(place.size()) : place.size());
  }

  void windowHasItsDesignFrame() {
    // Equal minimum and maximum sizes make the frame fixed. Its height of 418 is where the status
    // bar ends: 393 plus 25.
    QCOMPARE(form_->size(), QSize(719, 418));
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QCOMPARE(form_->windowTitle(), QStringLiteral("Brindlewick"));
    QCOMPARE(form_->palette().color(QPalette::Window), QColor(240, 240, 240));
    QCOMPARE(Control<TPanel>(*form_, "Panel1")->colour(), QColor(31, 100, 175));
    QCOMPARE(Control<TPanel>(*form_, "Panel7")->colour(), QColor(128, 128, 128));
    QCOMPARE(Control<TPanel>(*form_, "Panel9")->colour(), QColor(255, 255, 255));
    // An invalid colour means pnl2 has no colour of its own.
    QVERIFY(!Control<TPanel>(*form_, "pnl2")->colour().isValid());
  }

  void pagesComeInDesignOrderWithTheFirstActive() {
    auto* pages = Control<QTabWidget>(*form_, "PageControl1");
    QCOMPARE(pages->count(), 3);
    const char* names[] = {"TabSheet1", "TabSheet2", "TabSheet5"};
    const char* texts[] = {"Recover", "Settings", "About"};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(pages->widget(i)->objectName(), QString::fromLatin1(names[i]));
      QCOMPARE(pages->tabText(i), QString::fromLatin1(texts[i]));
    }
    // The About page is the third, at index 2, which the about test switches to before clicking
    // its link.
    QCOMPARE(pages->currentIndex(), 0);
  }

  void startsWaitingForTheDriveList() {
    auto* start = Control<QPushButton>(*form_, "btnRecover");
    // Before the drive list arrives the start button is disabled, yet it is already the default
    // button, which lets Enter press it later.
    QVERIFY(!start->isEnabled());
    QVERIFY(start->isDefault());
    QCOMPARE(start->text(), QStringLiteral("Doro za Davuredu"));
    QCOMPARE(Control<QComboBox>(*form_, "cbbRecoverDrive")->count(), 0);
    QCOMPARE(Control<QComboBox>(*form_, "cbbRecoverDrive")->maxVisibleItems(), 20);
    QVERIFY(Control(*form_, "pnl2")->isHidden());
    QVERIFY(!Control<TWrapCheckBox>(*form_, "chkShutdown")->isChecked());
    QVERIFY(!Control<QCheckBox>(*form_, "chkCam")->isChecked());
    QVERIFY(!Control<QCheckBox>(*form_, "chkApp")->isChecked());
    // The sort group starts on its third item.
    QCOMPARE(Control<TRadioGroup>(*form_, "grpSort")->itemIndex(), 2);
    QVERIFY(Control(*form_, "btn2")->isHidden());
    QCOMPARE(Control<TStatusBar>(*form_, "sbMain")->panelText(), QStringLiteral("Ready!"));
    // No job has started, so the run controller's ticker must be idle.
    QVERIFY(!test::RunsOf(*form_).TickerRunning());
  }

  void progressBarSitsInTheStatusBarCell() {
    auto* bar = Control<QProgressBar>(*form_, "pbMainProgress");
    auto* statusBar = Control<TStatusBar>(*form_, "sbMain");
    QCOMPARE(bar->parentWidget(), statusBar);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    // The bar has no text of its own; the range is 0 to 100.
    QVERIFY(!bar->isTextVisible());
    const QRect cell = statusBar->cellRect();
    QCOMPARE(cell.left(), 0);
    QCOMPARE(cell.width(), 100);
    // The bar is one pixel narrower than its 100-pixel cell: 99.
    QCOMPARE(bar->geometry(), QRect(cell.left(), cell.top(), 99, cell.height()));
    // The text panel must reach the status bar's last pixel column.
    QCOMPARE(statusBar->textPanelRect().right(), statusBar->width() - 1);
  }

  void resultLinesStandOneUnderTheOther() {
    const char* names[] = {"Label6", "Label3", "Label5"};
    const char* values[] = {"lblRestoredCount", "lblElapsedTime", "lblStatus"};
    auto* pnl4 = Control(*form_, "pnl4");
    auto* pnl3 = Control(*form_, "pnl3");
    // ShowResultLines comes first; the window is then shown so that layouts run before any
    // geometry is read.
    form_->ShowResultLines();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QCOMPARE(pnl4->pos(), QPoint(0, 0));
    // The values column pnl3 starts right where the names column pnl4 ends.
    QCOMPARE(pnl3->x(), pnl4->width());
    for (int i = 0; i < 3; ++i) {
      QWidget* name = Control(*form_, names[i]);
      QWidget* value = Control(*form_, values[i]);
      QCOMPARE(name->parentWidget(), pnl4);
      QCOMPARE(value->parentWidget(), pnl3);
      QCOMPARE(name->y(), value->y());
      // Each name's top must be at or below the previous name's bottom edge, so the rows never
      // overlap.
      if (i > 0) QVERIFY(name->y() >= Control(*form_, names[i - 1])->geometry().bottom());
    }
    QCOMPARE(Control(*form_, "lblRestoredCount")->size(), QSize(100, 18));
    QCOMPARE(Control(*form_, "lblElapsedTime")->size(), QSize(100, 18));
    QVERIFY(Control<QLabel>(*form_, "lblRestoredCount")->alignment() & Qt::AlignRight);
    QVERIFY(Control(*form_, "lblStatus")->width() >= 88);

    // A long status widens its column instead of being cut.
    form_->ShowRecoveryStatus("Aborting recovery operation...");
    auto* status = Control<QLabel>(*form_, "lblStatus");
    // The column may widen only once the layout runs in the event loop, so QTRY_VERIFY polls
    // instead of checking once.
    QTRY_VERIFY(status->width() >= status->sizeHint().width());
  }

  void shutdownBoxKeepsItsClicksOverTheResultLines() {
    form_->ShowResultLines();
    auto* box = Control<TWrapCheckBox>(*form_, "chkShutdown");
    QWidget* page = box->parentWidget();
    // At the design places the box runs from 350 to 700 across and 113 to 159 down, so its centre
    // is at (525, 136). That lies inside pnl2, which spans 2 to 592 across and 131 to 227 down.
    const QPoint overlap = box->geometry().center();
    QVERIFY(Control(*form_, "pnl2")->geometry().contains(overlap));
    // The check box, or one of its children, must be on top at that point, so clicks there reach
    // the box and not the panel.
    QWidget* hit = page->childAt(overlap);
    QVERIFY(hit == box || box->isAncestorOf(hit));
  }

  void fontsFollowTheChosenFace() {
    // The font choice is part of TWindowServices and is read when the form is built. Each face
    // therefore gets its own form, separate from form_.
    TWindowServices arialServices(*ui_);
    arialServices.fonts = TFontChoice{QStringLiteral("Arial"), false};
    TfrmMain arial(arialServices);
    QCOMPARE(arial.font().family(), QStringLiteral("Arial"));
    QCOMPARE(arial.font().pixelSize(), 16);
    QCOMPARE(Control(arial, "cbb1")->font().pixelSize(), 16);
    QCOMPARE(Control(arial, "cbb1")->font().family(), QStringLiteral("Arial"));

    TWindowServices tahomaServices(*ui_);
    tahomaServices.fonts = TFontChoice{QStringLiteral("Tahoma"), true};
    TfrmMain tahoma(tahomaServices);
    // With the Tahoma choice and true, sizes differ per control: 15 for the combo, 20 and bold for
    // Label1, 12 for Label13, 15 for lbl3 and 16 for the button.
    QCOMPARE(Control(tahoma, "cbb1")->font().pixelSize(), 15);
    QCOMPARE(Control(tahoma, "Label1")->font().pixelSize(), 20);
    QVERIFY(Control(tahoma, "Label1")->font().bold());
    QCOMPARE(Control(tahoma, "Label1")->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(Control(tahoma, "Label13")->font().pixelSize(), 12);
    QCOMPARE(Control(tahoma, "lbl3")->font().pixelSize(), 15);
    QCOMPARE(Control(tahoma, "btnRecover")->font().pixelSize(), 16);
  }

  void tabOrderFollowsTheDesign() {
    // Listing a drive first enables btnRecover; a disabled button would be skipped by Tab.
    test::RunsOf(*form_).DrivesListed({Drive('D', "/dev/sdb1", "[D:] Card ")});
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // Puts focus on start, presses Tab and returns whatever widget then has focus.
    const auto tabFrom = [](QWidget* start) {
      start->setFocus(Qt::TabFocusReason);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      return QApplication::focusWidget();
    };
    QCOMPARE(tabFrom(Control(*form_, "cbbRecoverDrive")), Control(*form_, "btnRecover"));
    QCOMPARE(tabFrom(Control(*form_, "btnRecover")),
             Control<TWrapCheckBox>(*form_, "chkShutdown")->box());

    // Switches to Settings so that its controls are visible and can take focus.
    Control<QTabWidget>(*form_, "PageControl1")->setCurrentIndex(1);
    QCOMPARE(tabFrom(Control(*form_, "chkCam")), Control(*form_, "chkApp"));
    QWidget* afterApp = tabFrom(Control(*form_, "chkApp"));
    // After chkApp, focus enters the sort group on one of its radio buttons.
    QVERIFY(qobject_cast<QRadioButton*>(afterApp));
    QCOMPARE(afterApp->parentWidget(), Control(*form_, "grpSort"));
  }

  void enterPressesTheStartButtonOnceItIsEnabled() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QSignalSpy clicks(Control<QPushButton>(*form_, "btnRecover"), &QPushButton::clicked);
    QTest::keyClick(form_.get(), Qt::Key_Return);
    // Waits long enough for a late click to show up; none may come while the button is disabled.
    QTest::qWait(300);
    QCOMPARE(clicks.count(), 0);
    test::RunsOf(*form_).DrivesListed({Drive('D', "/dev/sdb1", "[D:] Card ")});
    // Return goes to whichever control has focus; the default button must take it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(clicks.count(), 1);
  }

  void driveListKeepsLetterAndDeviceWithEachItem() {
    // The first drive becomes current, and filling the list enables start.
    test::RunsOf(*form_).DrivesListed({Drive('C', "/dev/nvme0n1p2", "[C:] System "),
                                       Drive('E', "/dev/loop3", "[E:] card.img · loop3 ")});
    auto* drives = Control<QComboBox>(*form_, "cbbRecoverDrive");
    QCOMPARE(drives->count(), 2);
    QCOMPARE(drives->itemText(1), QStringLiteral("[E:] card.img · loop3 "));
    QCOMPARE(drives->currentIndex(), 0);
    QVERIFY(Control(*form_, "btnRecover")->isEnabled());

    drives->setCurrentIndex(1);
    // ReadChoices maps the selected row back to the drive's letter, device path and caption.
    const std::optional<TDriveChoice> chosen = form_->ReadChoices().drive;
    QVERIFY(chosen);
    QCOMPARE(chosen->letter, 'E');
    QCOMPARE(chosen->devicePath, std::string("/dev/loop3"));
    QCOMPARE(chosen->caption, QStringLiteral("[E:] card.img · loop3 "));
  }

  void anEmptyDriveListStillEnablesTheStartButton() {
    // An empty list still counts as listed: start is enabled, no drive is chosen and the status
    // bar says so.
    test::RunsOf(*form_).DrivesListed({});
    QCOMPARE(Control<QComboBox>(*form_, "cbbRecoverDrive")->count(), 0);
    QVERIFY(!form_->ReadChoices().drive);
    QVERIFY(Control(*form_, "btnRecover")->isEnabled());
    QCOMPARE(Control<TStatusBar>(*form_, "sbMain")->panelText(), QStringLiteral("No drives found"));
  }

  void runPanelShowsStatusProgressCountAndButtonRole() {
    form_->ShowRecoveryStatus("Recovering...");
    // The run panel's label gets a space on each side, while the status bar shows the bare text.
    QCOMPARE(Control<QLabel>(*form_, "lblStatus")->text(), QStringLiteral(" Recovering... "));
    QCOMPARE(Control<TStatusBar>(*form_, "sbMain")->panelText(), QStringLiteral("Recovering..."));
    // ShowStatus changes only the status bar; the run panel keeps its last recovery status.
    form_->ShowStatus("Downloading update...");
    QCOMPARE(Control<QLabel>(*form_, "lblStatus")->text(), QStringLiteral(" Recovering... "));
    QCOMPARE(Control<TStatusBar>(*form_, "sbMain")->panelText(),
             QStringLiteral("Downloading update..."));

    form_->ShowProgressBar(42);
    QCOMPARE(Control<QProgressBar>(*form_, "pbMainProgress")->value(), 42);
    // 140 lies above the bar's maximum of 100 and must show as 100.
    form_->ShowProgressBar(140);
    QCOMPARE(Control<QProgressBar>(*form_, "pbMainProgress")->value(), 100);
    form_->ShowRestoredCount(17);
    QCOMPARE(Control<QLabel>(*form_, "lblRestoredCount")->text(), QStringLiteral("17 "));
    // Without an estimate the time cell reads Estimating....
    form_->ShowTimeRemaining(std::nullopt);
    QCOMPARE(Control<QLabel>(*form_, "lblElapsedTime")->text(), QStringLiteral("Estimating..."));

    auto* button = Control<QPushButton>(*form_, "btnRecover");
    // The button role sets both the caption and whether the button can be clicked.
    form_->ShowStartButton(TStartButtonRole::Cancel, true);
    QCOMPARE(button->text(), QStringLiteral("Cancel"));
    QVERIFY(button->isEnabled());
    form_->ShowStartButton(TStartButtonRole::Start, false);
    QCOMPARE(button->text(), QStringLiteral("Doro za Davuredu"));
    QVERIFY(!button->isEnabled());
  }

  // The job's start and end calls drive the window's ticker.
  void tickerShowsTheRemainingTimeOnceThereIsProgress() {
    // The injected clock starts one hour past the clock's epoch; later steps advance it by hand.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    TRunController& runs = test::RunsOf(*form_);
    runs.SetClock([&now] { return now; });
    auto* remaining = Control<QLabel>(*form_, "lblElapsedTime");
    remaining->setText(QStringLiteral("Estimating..."));
    runs.JobStarted();
    QVERIFY(runs.TickerRunning());

    now += std::chrono::seconds(30);
    // After 30 s without progress, a tick must leave Estimating... in place.
    runs.Tick();
    QCOMPARE(remaining->text(), QStringLiteral("Estimating..."));

    TProgressReport progress;
    progress.barPosition = 25;
    progress.recoveryProgress = 25.0L;
    runs.ShowProgress(progress);
    // By now 90.9 s have passed at 25 % progress. The text is read right after JobEnded with no
    // further Tick, and JobEnded also stops the ticker.
    now += std::chrono::milliseconds(60'900);
    runs.JobEnded({TJobEnding::Completed, {}});
    QCOMPARE(remaining->text(), QStringLiteral("0 h 4 m 30 s "));
    QVERIFY(!runs.TickerRunning());
  }

  // The version comes with the start.
  void aboutPageShowsVersionAndOpensTheWebsite() {
    test::TWindowRig rig;
    // The file version is set before Start and must appear in the version label.
    rig.fileVersion = "1.9.1.0";
    TfrmMain& form = rig.Start();
    auto* version = Control<QLabel>(form, "lblVersion");
    QCOMPARE(version->text(), QStringLiteral("Version 1.9.1.0"));
    // The version label is sized to fit its text.
    QCOMPARE(version->size(), version->sizeHint());

    auto* link = Control<QLabel>(form, "lbl3");
    QCOMPARE(link->text(), QString::fromLatin1(kWebsiteAddress));
    QCOMPARE(link->toolTip(), QStringLiteral("Click to visit our website"));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(!Control<QLabel>(form, "Label8")->text().isEmpty());

    // The About page must be current and the window shown before the link can receive a real mouse
    // click.
    Control<QTabWidget>(form, "PageControl1")->setCurrentIndex(2);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(link, Qt::LeftButton);
    // The click goes to the UI service, so the address is read from the fake's records.
    QCOMPARE(rig.ui.openedAddresses, std::vector<QString>{QString::fromLatin1(kWebsiteAddress)});
  }

 private:
  std::unique_ptr<test::TFakeUiService> ui_;
  std::unique_ptr<TfrmMain> form_;
};

}  // namespace bw

QTEST_MAIN(bw::TMainFormTest)
#include "main_form_test.moc"
