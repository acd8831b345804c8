// The window's building blocks: the radio group's index rules, captions and
// hints by control kind, the named-control walk, the wrapping check box, the
// status bar text, the font choice and the visual style.
#include "ui/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>

#include "ui/control_text.h"
#include "ui/fake_ui_service.h"
#include "ui/font_choice.h"
#include "ui/main_form.h"
#include "ui/radio_group.h"
#include "ui/status_bar.h"
#include "ui/visual_style.h"
#include "ui/wrap_check_box.h"

namespace bw {

namespace {

// Four items, so valid indexes are 0 to 3.
const QStringList kFourItems = {"Don't sort", "Sort by Day", "Sort by Month", "Sort by Year"};

// Collects the first argument of each recorded itemClicked emission, in order.
QList<int> Clicks(const QSignalSpy& spy) {
  QList<int> indexes;
  for (const QList<QVariant>& call : spy) indexes << call.at(0).toInt();
  return indexes;
}

// Index of the first checked button, or -1 when none is checked. Tests compare it with itemIndex
// so the buttons and the index must agree.
int CheckedButton(const TRadioGroup& group) {
  for (int i = 0; i < group.count(); ++i)
    if (group.button(i)->isChecked()) return i;
  return -1;
}

}  // namespace

class TControlsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the start index, the requested index, the index that results, and whether
  // itemClicked fires. Example: from 0, a request for 9 clamps to 3 and fires. From 3, a request
  // for 4 also clamps to 3, but 3 is already selected, so nothing fires. Any request below -1
  // becomes -1, and clearing never fires.
  void radioGroupSetItemIndex_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("clicks");
    QTest::newRow("change to an item") << 2 << 0 << 0 << true;
    QTest::newRow("same item again") << 2 << 2 << 2 << false;
    QTest::newRow("above the last clamps to it") << 0 << 9 << 3 << true;
    QTest::newRow("above the last when it is selected") << 3 << 4 << 3 << false;
    QTest::newRow("-1 clears silently") << 2 << -1 << -1 << false;
    QTest::newRow("below -1 clamps to -1") << 1 << -7 << -1 << false;
    QTest::newRow("from none to an item") << -1 << 1 << 1 << true;
    QTest::newRow("none stays none") << -1 << -1 << -1 << false;
  }
  void radioGroupSetItemIndex() {
    QFETCH(int, start);
    QFETCH(int, requested);
    QFETCH(int, expected);
    QFETCH(bool, clicks);
    TRadioGroup group;
    group.setItems(kFourItems);
    group.setItemIndex(start);
    // The spy is made only after the start index is set, so only the requested change is recorded.
    QSignalSpy spy(&group, &TRadioGroup::itemClicked);
    group.setItemIndex(requested);
    QCOMPARE(group.itemIndex(), expected);
    QCOMPARE(CheckedButton(group), expected);
    QCOMPARE(Clicks(spy), clicks ? QList<int>{expected} : QList<int>{});
  }

  // setItems keeps the index while it is still valid, otherwise moves it to the new last item. It
  // keeps -1, and gives -1 for an empty list. spy.count() checks it never fires itemClicked.
  void radioGroupSetItems_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("expected");
    QTest::newRow("index still there") << 1 << QStringList{"a", "b", "c"} << 1;
    QTest::newRow("index gone: last item") << 3 << QStringList{"a", "b"} << 1;
    QTest::newRow("none stays none") << -1 << QStringList{"a"} << -1;
    QTest::newRow("empty list: none") << 2 << QStringList{} << -1;
    QTest::newRow("more items") << 0 << QStringList{"a", "b", "c", "d", "e"} << 0;
  }
  void radioGroupSetItems() {
    QFETCH(int, start);
    QFETCH(QStringList, items);
    QFETCH(int, expected);
    TRadioGroup group;
    group.setItems(kFourItems);
    group.setItemIndex(start);
    QSignalSpy spy(&group, &TRadioGroup::itemClicked);
    group.setItems(items);
    QCOMPARE(group.items(), items);
    QCOMPARE(group.count(), items.size());
    QCOMPARE(group.itemIndex(), expected);
    QCOMPARE(CheckedButton(group), expected);
    QCOMPARE(spy.count(), 0);
  }

  void radioGroupReportsUserClicksOnlyOnChange() {
    TRadioGroup group;
    group.resize(300, 150);
    group.setItems(kFourItems);
    group.setItemIndex(2);
    group.show();
    // Clicks reach the buttons only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    QSignalSpy spy(&group, &TRadioGroup::itemClicked);
    // Clicking the same button twice fires only once, because the second click changes nothing.
    QTest::mouseClick(group.button(0), Qt::LeftButton, {},
                      QPoint(8, group.button(0)->height() / 2));
    QTest::mouseClick(group.button(0), Qt::LeftButton, {},
                      QPoint(8, group.button(0)->height() / 2));
    QCOMPARE(group.itemIndex(), 0);
    QCOMPARE(Clicks(spy), QList<int>{0});

    // Cleared by the program, then picked again by the user.
    group.setItemIndex(-1);
    QTest::mouseClick(group.button(0), Qt::LeftButton, {},
                      QPoint(8, group.button(0)->height() / 2));
    QCOMPARE(group.itemIndex(), 0);
    QCOMPARE(Clicks(spy), (QList<int>{0, 0}));
  }

  // Without showing the group, the buttons must share one x, stand one below another, start at
  // least a font line below the top for the title, and end inside the group's height.
  void radioGroupStacksItemsInOneColumnBelowTheTitle() {
    TRadioGroup group;
    group.setTitle(QStringLiteral("Sort pictures into folders:"));
    group.resize(692, 129);
    group.setItems(kFourItems);
    for (int i = 1; i < group.count(); ++i) {
      QCOMPARE(group.button(i)->x(), group.button(0)->x());
      QVERIFY(group.button(i)->y() >= group.button(i - 1)->geometry().bottom());
    }
    QVERIFY(group.button(0)->y() >= group.fontMetrics().height());
    QVERIFY(group.button(3)->geometry().bottom() < group.height());
  }

  // Each row's tag is a control's object name and its value the caption from the design. Panel1
  // has a caption that is empty, which is still a caption.
  void captionsAndHintsByControlKind_data() {
    QTest::addColumn<QString>("design");
    QTest::newRow("frmMain") << "Brindlewick";
    QTest::newRow("Label9") << "Select the Drive where your Pictures where lost:";
    QTest::newRow("btnRecover") << "Doro za Davuredu";
    QTest::newRow("chkShutdown") << "Turn off computer when finished";
    QTest::newRow("chkCam") << "a Cam / Phone";
    QTest::newRow("GroupBox1") << "Only recover pictures made by:";
    QTest::newRow("grpSort") << "Sort pictures into folders:";
    QTest::newRow("TabSheet1") << "Recover";
    QTest::newRow("TabSheet5") << "About";
    QTest::newRow("Panel1") << "";
    QTest::newRow("lblVersion") << "Version";
  }
  void captionsAndHintsByControlKind() {
    QFETCH(QString, design);
    test::TFakeUiService ui;
    TfrmMain form(ui);
    // The data tag doubles as the control name to look up.
    QWidget* control = FindControl(&form, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    QVERIFY(HasCaption(control));
    QCOMPARE(CaptionOf(control), design);
    SetCaption(control, QStringLiteral("Übersetzt ✓"));
    QCOMPARE(CaptionOf(control), QStringLiteral("Übersetzt ✓"));
    // A hint set through SetHint must also become the widget's tool tip.
    SetHint(control, QStringLiteral("Ein Hinweis"));
    QCOMPARE(HintOf(control), QStringLiteral("Ein Hinweis"));
    QCOMPARE(control->toolTip(), QStringLiteral("Ein Hinweis"));
  }

  void captionsLandWhereTheyAreShown() {
    test::TFakeUiService ui;
    TfrmMain form(ui);
    // A tab sheet's caption must show as the text of tab 1 in PageControl1. A group's caption must
    // show as the group's title.
    SetCaption(FindControl(&form, "TabSheet2"), QStringLiteral("Einstellungen"));
    QCOMPARE(form.findChild<QTabWidget*>("PageControl1")->tabText(1),
             QStringLiteral("Einstellungen"));
    SetCaption(FindControl(&form, "grpSort"), QStringLiteral("Sortieren:"));
    QCOMPARE(form.findChild<TRadioGroup*>("grpSort")->title(), QStringLiteral("Sortieren:"));

    auto* label = form.findChild<QLabel*>("Label8");
    SetCaption(label, label->text() + QStringLiteral(" And a longer notice."));
    // After a longer caption, the label must resize itself to its new size hint.
    QCOMPARE(label->size(), label->sizeHint());
  }

  void controlsWithoutCaptionIgnoreIt() {
    test::TFakeUiService ui;
    TfrmMain form(ui);
    // A drive picker has no caption. SetCaption leaves it alone and CaptionOf gives an empty
    // string, while its design hint stays in place.
    QWidget* picker = FindControl(&form, "cbbRecoverDrive");
    QVERIFY(!HasCaption(picker));
    SetCaption(picker, QStringLiteral("x"));
    QCOMPARE(CaptionOf(picker), QString());
    QCOMPARE(HintOf(picker), QStringLiteral("Select a drive to recover"));
  }

  void namedControlWalkSkipsQtsOwnWidgets() {
    test::TFakeUiService ui;
    TfrmMain form(ui);
    QStringList names;
    for (QWidget* control : NamedControls(&form)) names << control->objectName();
    for (const char* name : {"frmMain",        "Panel1",         "Label1",
                             "Label13",        "imgAppIcon",     "cbb1",
                             "Panel7",         "Panel9",         "PageControl1",
                             "TabSheet1",      "Label9",         "cbbRecoverDrive",
                             "btnRecover",     "chkShutdown",    "pnl2",
                             "pnl4",           "Label6",         "Label3",
                             "Label5",         "pnl3",           "lblRestoredCount",
                             "lblElapsedTime", "lblStatus",      "TabSheet2",
                             "GroupBox1",      "chkCam",         "chkApp",
                             "chkNames",       "grpSort",        "TabSheet5",      "Label2",
                             "lblVersion",     "Label8",         "lbl3",
                             "sbMain",         "pbMainProgress", "btn2"})
      QVERIFY2(names.contains(QLatin1String(name)), name);
    // removeDuplicates returns how many entries it dropped, so 0 proves each control was listed
    // once.
    QCOMPARE(names.removeDuplicates(), 0);
    for (const QString& name : names)
      QVERIFY2(!name.startsWith("qt_") && !name.isEmpty(), qPrintable(name));
    // Panel1 must come before Label1 in the walk.
    QCOMPARE(names.indexOf("Panel1") < names.indexOf("Label1"), true);

    // Lookup ignores letter case, skips Qt's internal widgets and gives null for an unknown name.
    QCOMPARE(FindControl(&form, "BTNRECOVER"), form.findChild<QWidget*>("btnRecover"));
    QCOMPARE(FindControl(&form, "qt_tabwidget_stackedwidget"), nullptr);
    QCOMPARE(FindControl(&form, "nothing"), nullptr);
  }

  void wrapCheckBoxTicksFromItsTextAndWraps() {
    TWrapCheckBox box(QStringLiteral("Turn off computer when finished, a rather long text"));
    box.resize(160, 47);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy toggles(&box, &TWrapCheckBox::toggled);
    auto* text = box.findChild<QLabel*>();
    QVERIFY(text->wordWrap());
    // The wrapping label sits to the right of the box itself.
    QVERIFY(text->x() > box.box()->geometry().right());
    // A click on the label ticks the box, a click on the box clears it, and setChecked ticks it
    // again. That makes three toggles.
    QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
    QVERIFY(box.isChecked());
    QTest::mouseClick(box.box(), Qt::LeftButton);
    QVERIFY(!box.isChecked());
    box.setChecked(true);
    QCOMPARE(toggles.count(), 3);
    // Once disabled, the label refuses the click. Qt warns that the press and the release were not
    // accepted, and ignoreMessage expects exactly those two warnings. The box stays ticked.
    box.setEnabled(false);
    QTest::ignoreMessage(QtWarningMsg,
                         "Mouse event \"MousePress\" not accepted by receiving widget");
    QTest::ignoreMessage(QtWarningMsg,
                         "Mouse event \"MouseRelease\" not accepted by receiving widget");
    QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
    QVERIFY(box.isChecked());
  }

  void statusBarPaintsItsTextInBlack() {
    TStatusBar bar;
    bar.resize(719, TStatusBar::kHeight);
    // Counts pixels darker than lightness 40 inside the text panel. There must be none before the
    // text is set, and more than 20 after.
    const auto blackPixelsInPanel = [&bar] {
      const QImage image = bar.grab().toImage();
      const QRect panel = bar.textPanelRect();
      int black = 0;
      for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = panel.left(); x <= panel.right(); ++x)
          if (image.pixelColor(x, y).lightness() < 40) ++black;
      return black;
    };
    QCOMPARE(blackPixelsInPanel(), 0);
    bar.setPanelText(QStringLiteral("Recovery completed"));
    QCOMPARE(bar.panelText(), QStringLiteral("Recovery completed"));
    QVERIFY(blackPixelsInPanel() > 20);
  }

  // From the rows: the window font takes the third candidate if installed, else the second, else
  // the first, else the fallback passed in. The picker keeps its own size only with the first
  // candidate or the fallback. The dialog font is the first candidate or the fallback. Names must
  // match exactly, letter case included.
  void windowFontChoice_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("pickerKeepsOwnSize");
    QTest::addColumn<QString>("dialogFamily");
    QTest::newRow("all three") << QStringList{"Tahoma", "Arial", "Arial Unicode MS"}
                               << "Arial Unicode MS" << false << "Tahoma";
    QTest::newRow("Arial") << QStringList{"DejaVu Sans", "Arial"} << "Arial" << false << "General";
    QTest::newRow("Tahoma only") << QStringList{"Tahoma"} << "Tahoma" << true << "Tahoma";
    QTest::newRow("none") << QStringList{"DejaVu Sans", "Noto Sans"} << "General" << true
                          << "General";
    QTest::newRow("names must match exactly")
        << QStringList{"arial", "Arial Narrow", "Tahoma Bold"} << "General" << true << "General";
    QTest::newRow("nothing installed") << QStringList{} << "General" << true << "General";
  }
  void windowFontChoice() {
    QFETCH(QStringList, installed);
    QFETCH(QString, family);
    QFETCH(bool, pickerKeepsOwnSize);
    QFETCH(QString, dialogFamily);
    const TFontChoice choice = ChooseWindowFont(installed, QStringLiteral("General"));
    QCOMPARE(choice.family, family);
    QCOMPARE(choice.pickerKeepsOwnSize, pickerKeepsOwnSize);
    QCOMPARE(ChooseDialogFont(installed, QStringLiteral("General")), dialogFamily);
  }

  // Both style cases in one test, in this order: once applied, a style stays
  // for the rest of the process.
  void visualStyleFallsBackToTheDefaultLookWithOneBox() {
    // Taken before any style sheet is applied, since an applied style lasts for the rest of the
    // process.
    const QString defaultStyle = QApplication::style()->name();
    test::TFakeUiService ui;
    // Both an empty sheet and a sheet of only whitespace count as missing. Each call returns
    // false, leaves the style sheet and the style unchanged, and shows one box, so two boxes in
    // all.
    for (const QString& missing : {QString(), QStringLiteral(" \n")}) {
      QVERIFY(!ApplyVisualStyle(*qApp, missing, ui));
      QCOMPARE(qApp->styleSheet(), QString());
      QCOMPARE(QApplication::style()->name(), defaultStyle);
    }
    QCOMPARE(ui.boxes.size(), 2u);
    QCOMPARE(ui.boxes[0].caption, QStringLiteral("Important notice."));
    QVERIFY(ui.boxes[0].text.contains(QLatin1String(kVisualStyleName)));
    QCOMPARE(ui.boxes[0].buttons, TBoxButtons::Ok);

    const QString sheet = LoadVisualStyleSheet();
    QVERIFY(sheet.contains(QLatin1String("#Panel1")));
    QVERIFY(sheet.contains(QLatin1String("QTabBar::tab:hover")));
    // A real sheet applies, shows no further box and becomes the application's sheet.
    QVERIFY(ApplyVisualStyle(*qApp, sheet, ui));
    QCOMPARE(ui.boxes.size(), 2u);
    QCOMPARE(qApp->styleSheet(), sheet);
    // Fusion's own light colours, whatever the platform offered.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // The palette must equal Fusion's standard one, and its window colour must be light.
    QCOMPARE(QApplication::palette(), fusion->standardPalette());
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 200);

    // The window's font still reaches its controls under the style sheet.
    TfrmMain form(ui);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const char* name : {"Panel1", "Label9", "btnRecover", "chkCam", "lblStatus"})
      QVERIFY2(form.findChild<QWidget*>(name)->font().pixelSize() == 16, name);
    QCOMPARE(form.findChild<QWidget*>("Label1")->font().pixelSize(), 20);
    QCOMPARE(form.findChild<QWidget*>("Label2")->font().pixelSize(), 15);
  }
};

}  // namespace bw

// QTEST_MAIN creates the QApplication that the widgets need and runs each private slot. The moc
// include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(bw::TControlsTest)
#include "controls_test.moc"
