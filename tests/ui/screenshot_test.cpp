// Pictures of the window's pages before, during and after a real scan, and
// of the donation dialog, written as PNG files to look at.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <algorithm>

#include "platform/asking_volume_opener.h"
#include "support/fake_disk_service.h"
#include "ui/reg_form.h"
#include "ui/visual_style.h"
#include "ui/window_parts.h"
#include "ui/window_rig.h"
#include "ui/wrap_check_box.h"

namespace bw {

using test::kBlock;
using test::TWindowRig;
using test::WaitUntil;

class TScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(QDir().mkpath(QStringLiteral(BW_SCREENSHOT_DIR)));
    test::TFakeUiService ui;
    QVERIFY(ApplyVisualStyle(*qApp, LoadVisualStyleSheet(), ui));
  }

  void pagesBeforeDuringAndAfterAScan() {
    TWindowRig rig;
    // Before the drive list has arrived.
    {
      TfrmMain waiting(rig.ui);
      waiting.show();
      QVERIFY(QTest::qWaitForWindowExposed(&waiting));
      Save(waiting, "recover_waiting.png");
    }

    rig.drive.caption = "[E:] card.img · loop0 · 4.2 MB vfat \"FOTOS\" ";
    TDrive second;
    second.letter = 'D';
    second.devicePath = "/dev/sdb1";
    second.caption = "[D:] SanDisk Ultra · sdb1 · 31.9 GB vfat ";
    rig.drives = {rig.drive, second};
    TfrmMain& form = rig.Start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    SaveEveryPage(form, "idle");

    QVERIFY(rig.RunUntilPausedAt(4 * kBlock, std::chrono::seconds(90), QStringLiteral("4 ")));
    SaveEveryPage(form, "running");

    rig.gate.Release();
    QVERIFY(rig.WaitForEnd());
    SaveEveryPage(form, "completed");

    TRegForm dialog([](const QString&) {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Save(dialog, "donation.png");
  }

  // The Recover and Settings pages and the open picker in four languages, and
  // the Recover page during a run after a switch to each of them.
  void pagesInFourLanguages() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const char* languages[] = {"ENGLISH", "GERMAN", "JAPANESE", "URDU"};
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    auto* picker = form.findChild<QComboBox*>(QStringLiteral("cbb1"));
    for (const char* id : languages) {
      QVERIFY(rig.ChooseLanguage(id));
      const std::string name = LowerCase(id);
      pages->setCurrentIndex(0);
      Save(form, ("recover_" + name + ".png").c_str());
      pages->setCurrentIndex(1);
      Save(form, ("settings_" + name + ".png").c_str());
      pages->setCurrentIndex(0);
      picker->showPopup();
      QVERIFY(QTest::qWaitForWindowExposed(picker->view()->window()));
      Save(form, ("picker_closed_field_" + name + ".png").c_str());
      Save(*picker->view()->window(), ("picker_list_" + name + ".png").c_str());
      picker->hidePopup();
    }

    QVERIFY(rig.RunUntilPausedAt(4 * kBlock, std::chrono::seconds(90), QStringLiteral("4 ")));
    for (const char* id : languages) {
      QVERIFY(rig.ChooseLanguage(id));
      // What the job shows next, in the language now chosen.
      form.ShowRecoveryStatus("Recovering...");
      Save(form, ("recover_running_" + LowerCase(id) + ".png").c_str());
    }
    rig.gate.Release();
    QVERIFY(rig.WaitForEnd());
  }

  // The Settings page with the names box ticked, in the languages whose
  // caption for it is longest or drawn in the widest letters.
  void settingsPageWithTheNamesBox() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    form.findChild<TWrapCheckBox*>(QStringLiteral("chkNames"))->setChecked(true);
    for (const char* id : {"ENGLISH", "GERMAN", "FINNISH", "BULGARIAN", "TAGALOG", "TAMIL",
                           "MALAYALAM", "CHINESE_SIMPLIFIED", "KOREAN", "URDU"}) {
      QVERIFY(rig.ChooseLanguage(id));
      Save(form, ("settings_names_" + LowerCase(id) + ".png").c_str());
    }
  }

  // The drive needs the administrator's password, and the password dialog
  // was refused: the window and its box, in English and in German.
  void refusedAuthentication() {
    TWindowRig rig;
    rig.opener.opensThatWork = 0;
    rig.opener.failureError = EACCES;
    test::TFakeDiskService service;
    service.answer = TDiskServiceAnswer::Refused;
    TAskingVolumeOpener asking(rig.opener, service);
    rig.volumes = &asking;
    TfrmMain& form = rig.Start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const char* id : {"ENGLISH", "GERMAN"}) {
      QVERIFY(rig.ChooseLanguage(id));
      rig.ui.boxes.clear();
      rig.StartButton()->click();
      QVERIFY(WaitUntil([&] { return !rig.ui.boxes.empty() && rig.StartButton()->isEnabled(); }));
      const test::TFakeUiService::TBox shown = rig.ui.boxes.front();
      if (std::string_view(id) == "ENGLISH")
        QVERIFY(shown.text.contains(
            QStringLiteral("Reading the drive needs the administrator's permission, which was not given.")));
      QVERIFY(!shown.text.contains(QStringLiteral("root")));
      // The box as the window's own service shows it, without waiting on it.
      QMessageBox box(QMessageBox::Information, shown.caption, shown.text, QMessageBox::Ok, &form);
      box.show();
      QVERIFY(QTest::qWaitForWindowExposed(&box));
      const std::string name = LowerCase(id);
      Save(form, ("recover_refused_authentication_" + name + ".png").c_str());
      Save(box, ("box_refused_authentication_" + name + ".png").c_str());
    }
    QVERIFY(test::RunsOf(*rig.form).Idle());
    QCOMPARE(service.askedPaths.size(), size_t{2});
  }

 private:
  static std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  }

  static void SaveEveryPage(TfrmMain& form, const char* state) {
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    const char* names[] = {"recover", "settings", "about"};
    for (int page = 0; page < 3; ++page) {
      pages->setCurrentIndex(page);
      Save(form, (std::string(names[page]) + "_" + state + ".png").c_str());
    }
    pages->setCurrentIndex(0);
  }

  static void Save(QWidget& widget, const char* name) {
    QCoreApplication::processEvents();
    const QString path = QStringLiteral(BW_SCREENSHOT_DIR "/") + QLatin1String(name);
    QVERIFY2(widget.grab().save(path), qPrintable(path));
  }
};

}  // namespace bw

QTEST_MAIN(bw::TScreenshotTest)
#include "screenshot_test.moc"
