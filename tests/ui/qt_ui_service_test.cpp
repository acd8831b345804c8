// The program's own UI service, with a shell and a power switch that only
// record: boxes answer as the user pressed, notice boxes report their
// closing once, the donation dialog opens its page through the shell.
#include "ui/qt_ui_service.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "ui/web_addresses.h"

namespace bw {

namespace {

// Stands in for the platform shell and only records what it is asked to open.
class TRecordingShell final : public IShell {
 public:
  void OpenFolder(const std::string& path) override { folders.push_back(path); }
  void OpenAddress(const std::string& address) override { addresses.push_back(address); }
  std::vector<std::string> folders;
  std::vector<std::string> addresses;
};

class TRecordingPower final : public IPowerControl {
 public:
  void PowerOff() override { ++powerOffs; }
  int powerOffs = 0;
};

// Runs `answer` on the modal dialog once it is up.
void WhenModal(std::function<void(QWidget*)> answer) {
  // The timer fires once the modal dialog's own event loop is running. If no dialog is up yet, it
  // retries every 20 ms, so it must be armed before the blocking call.
  QTimer::singleShot(0, [answer = std::move(answer)]() mutable {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) {
      QTimer::singleShot(20, [answer = std::move(answer)] { WhenModal(answer); });
      return;
    }
    answer(dialog);
  });
}

QAbstractButton* ButtonOf(QWidget* box, QMessageBox::StandardButton which) {
  // Assumes the modal widget is a QMessageBox.
  return qobject_cast<QMessageBox*>(box)->button(which);
}

}  // namespace

class TQtUiServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void boxAnswersAsPressed() {
    TRecordingShell shell;
    TRecordingPower power;
    TQtUiService ui(shell, power);
    QString seenText;
    WhenModal([&seenText](QWidget* box) {
      seenText = qobject_cast<QMessageBox*>(box)->text();
      ButtonOf(box, QMessageBox::Cancel)->click();
    });
    // Pressing Cancel answers Cancel, and the box shows the third argument as its text.
    QCOMPARE(ui.ShowMessageBox(nullptr, "Important notice.", "Pick another folder",
                               TBoxButtons::OkCancel, TBoxIcon::Information),
             TBoxAnswer::Cancel);
    QCOMPARE(seenText, QStringLiteral("Pick another folder"));
    WhenModal([](QWidget* box) { ButtonOf(box, QMessageBox::Ok)->click(); });
    QCOMPARE(ui.ShowMessageBox(nullptr, "Important notice.", "x", TBoxButtons::OkCancel,
                               TBoxIcon::Warning),
             TBoxAnswer::Ok);
  }

  void noticeBoxesReportTheirClosingOnce() {
    TRecordingShell shell;
    TRecordingPower power;
    TQtUiService ui(shell, power);
    int firstClosed = 0;
    int secondClosed = 0;
    ui.ShowNoticeBox(nullptr, "Important notice.", "first", [&] { ++firstClosed; });
    ui.ShowNoticeBox(nullptr, "Important notice.", "second", [&] { ++secondClosed; });
    // Notice boxes are not modal, so the call returns at once and no modal widget is active.
    QVERIFY(!QApplication::activeModalWidget());

    // The user closes the first one; the window's closing takes the rest.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(top); box && box->text() == "first")
        box->button(QMessageBox::Ok)->click();
    QCOMPARE(firstClosed, 1);
    // CloseBoxes fires the second box's callback once; calling it again adds nothing, and the
    // first box, already closed, is not reported again.
    ui.CloseBoxes();
    ui.CloseBoxes();
    QCOMPARE(firstClosed, 1);
    QCOMPARE(secondClosed, 1);
  }

  // A window that closes takes its modal boxes and pickers along: each
  // returns as cancelled.
  void closingEndsModalBoxesAndThePickerAsCancelled() {
    TRecordingShell shell;
    TRecordingPower power;
    TQtUiService ui(shell, power);
    // CloseBoxes is called from inside each modal box. The message box must answer Cancel, the
    // picker no folder, and the donation dialog must simply return.
    WhenModal([&ui](QWidget*) { ui.CloseBoxes(); });
    QCOMPARE(ui.ShowMessageBox(nullptr, "Important notice.", "x", TBoxButtons::OkCancel,
                               TBoxIcon::Information),
             TBoxAnswer::Cancel);
    WhenModal([&ui](QWidget*) { ui.CloseBoxes(); });
    QCOMPARE(ui.PickFolder(nullptr, QStringLiteral("Select a folder")), std::nullopt);
    WhenModal([&ui](QWidget*) { ui.CloseBoxes(); });
    ui.ShowDonationDialog(nullptr, QString());
    QVERIFY(!QApplication::activeModalWidget());
  }

  void donationDialogOpensItsPageThroughTheShell() {
    TRecordingShell shell;
    TRecordingPower power;
    TQtUiService ui(shell, power);
    QString heading;
    WhenModal([&heading](QWidget* dialog) {
      heading = dialog->findChild<QWidget*>("lbl4")->property("text").toString();
      dialog->findChild<QPushButton*>("btn6")->click();
      // The dialog shows the heading in lbl4. After btn6 and then btn5 are clicked, exactly one
      // address, the donation page, must have reached the shell.
      dialog->findChild<QPushButton*>("btn5")->click();
    });
    ui.ShowDonationDialog(nullptr, QStringLiteral("Thank you!"));
    QCOMPARE(heading, QStringLiteral("Thank you!"));
    QCOMPARE(shell.addresses, std::vector<std::string>{kDonationAddress});
  }

  void foldersAddressesAndPowerGoToThePlatform() {
    TRecordingShell shell;
    TRecordingPower power;
    TQtUiService ui(shell, power);
    ui.OpenFolder(QStringLiteral("/media/Bilder/Gerettet ü"));
    ui.OpenAddress(QString::fromLatin1(kWebsiteAddress));
    ui.PowerOff();
    // The path with a non-ASCII letter must reach the shell as the same bytes as the narrow
    // literal.
    QCOMPARE(shell.folders, std::vector<std::string>{"/media/Bilder/Gerettet ü"});
    QCOMPARE(shell.addresses, std::vector<std::string>{kWebsiteAddress});
    QCOMPARE(power.powerOffs, 1);
  }
};

}  // namespace bw

QTEST_MAIN(bw::TQtUiServiceTest)
#include "qt_ui_service_test.moc"
