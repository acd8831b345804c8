// Pictures of the window's pages, before, during and after a run, and of
// the donation dialog, written as PNG files to look at.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTabWidget>
#include <QTest>

#include "platform/drive_table.h"
#include "ui/fake_ui_service.h"
#include "ui/main_form.h"
#include "ui/reg_form.h"
#include "ui/visual_style.h"
#include "ui/wrap_check_box.h"

namespace bw {

namespace {

TDrive Drive(char letter, const char* device, const char* caption) {
  TDrive drive;
  drive.letter = letter;
  drive.devicePath = device;
  drive.caption = caption;
  return drive;
}

}  // namespace

class TScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(QDir().mkpath(QStringLiteral(BW_SCREENSHOT_DIR)));
    QVERIFY(ApplyVisualStyle(*qApp, LoadVisualStyleSheet(), ui_));
  }

  void pagesAndDialog() {
    TfrmMain form(ui_);
    form.SetVersionText(QStringLiteral("1.9.1.0"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));

    Save(form, "recover_waiting.png");
    form.RecreateDriveList({Drive('D', "/dev/sdb1", "[D:] SanDisk Ultra · sdb1 · 31.9 GB vfat "),
                            Drive('E', "/dev/loop0", "[E:] card.img · loop0 · 0.1 GB vfat ")});
    Save(form, "recover_idle.png");

    form.ShowResultLines();
    form.findChild<TWrapCheckBox*>(QStringLiteral("chkShutdown"))->setChecked(true);
    form.SetStartButtonAction(TfrmMain::TStartButtonAction::Cancel);
    form.UpdateRecoveryStatus("Recovering...");
    form.ShowProgress(37, 37.2L);
    form.findChild<QWidget*>(QStringLiteral("lblRestoredCount"))->setProperty("text", "1284 ");
    form.findChild<QWidget*>(QStringLiteral("lblElapsedTime"))
        ->setProperty("text", "0 h 3 m 12 s ");
    Save(form, "recover_running.png");

    form.ResetStartButton();
    form.UpdateRecoveryStatus("Recovery completed");
    form.ShowProgress(100, 100.0L);
    form.findChild<QWidget*>(QStringLiteral("lblElapsedTime"))->setProperty("text", "0 h 0 m 0 s ");
    Save(form, "recover_completed.png");

    pages->setCurrentIndex(1);
    form.findChild<QCheckBox*>(QStringLiteral("chkCam"))->setChecked(true);
    Save(form, "settings.png");
    pages->setCurrentIndex(2);
    Save(form, "about.png");

    TRegForm dialog([](const QString&) {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Save(dialog, "donation.png");
  }

 private:
  static void Save(QWidget& widget, const char* name) {
    QCoreApplication::processEvents();
    const QString path = QStringLiteral(BW_SCREENSHOT_DIR "/") + QLatin1String(name);
    QVERIFY2(widget.grab().save(path), qPrintable(path));
  }

  test::TFakeUiService ui_;
};

}  // namespace bw

QTEST_MAIN(bw::TScreenshotTest)
#include "screenshot_test.moc"
