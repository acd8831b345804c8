// As root with loop devices (as in CI): a generated card image attached
// read-only is found by the real drive table and recovered through the
// window with the real volume opener and system checks.
#include <unistd.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "support/attached_image.h"
#include "ui/window_rig.h"

namespace bw {

namespace fs = std::filesystem;
using test::WaitUntil;

using test::TAttachedImage;

// Uses the machine's real drive table, volume opener and system checks, not the rig's fakes.
class TWindowLoopDeviceTest : public QObject {
  Q_OBJECT

 private slots:
  void anAttachedImageIsListedAndRecoveredThroughTheWindow() {
    // Skipped without root or without /dev/loop-control, so the test passes on machines that
    // cannot attach devices.
    if (::geteuid() != 0) QSKIP("attaching a loop device needs root");
    if (!fs::exists("/dev/loop-control")) QSKIP("no loop devices here");
    test::TTempFolder folder;
    const test::TCardImage image;
    // The canonical path keeps the file name card.img, which the drive caption must contain.
    const std::string imagePath = fs::canonical(folder.Path()).string() + "/card.img";
    std::ofstream(imagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()),
               static_cast<std::streamsize>(image.bytes.size()));
    const TAttachedImage attached(imagePath);
    if (attached.Device().empty()) QSKIP("losetup could not attach the image");

    test::TFakeUiService ui;
    TWindowServices services(ui);  // the machine's drive table, opener and checks
    services.settingsPath = folder / "settings.ini";
    services.blockSize = test::kBlock;
    // The update check is pointed at a port where nothing answers, inside the test's folder.
    const test::TClosedPort noUpdateServer;
    services.update.base = noUpdateServer.Base();
    services.update.appPath = folder.Folder();
    TfrmMain form(services);
    form.FormCreate();
    auto* drives = form.findChild<QComboBox*>(QStringLiteral("cbbRecoverDrive"));
    auto* start = form.findChild<QPushButton*>(QStringLiteral("btnRecover"));
    // The start button is enabled only once the drive list is filled.
    QVERIFY(WaitUntil([&] { return start->isEnabled(); }));
    int item = -1;
    // Picks the item whose device path data (UserRole + 1) equals the attached device; if several
    // match, the last one wins.
    for (int i = 0; i < drives->count(); ++i)
      if (drives->itemData(i, Qt::UserRole + 1).toString().toStdString() == attached.Device())
        item = i;
    QVERIFY2(item >= 0, attached.Device().c_str());
    QVERIFY(drives->itemText(item).contains(QStringLiteral("card.img")));
    drives->setCurrentIndex(item);

    const std::string out = folder / "recovered";
    ui.folderAnswers.push_back(QString::fromStdString(out));
    start->click();
    const TRunController& runs = test::RunsOf(form);
    QVERIFY(runs.JobLive());
    // Waits up to 30 s for the job and for every ending job to finish.
    QVERIFY(WaitUntil([&] { return !runs.JobLive() && runs.EndingJobs() == 0; }, 30000));
    QVERIFY2(ui.boxes.empty() && ui.notices.empty(),
             qPrintable(ui.notices.empty() ? QString() : ui.notices[0].text));
    // The pictures must come back as 1.jpg, 2.jpg and so on, byte for byte, in image order.
    for (size_t i = 0; i < image.pictures.size(); ++i)
      QVERIFY(test::ReadAll(out + "/" + std::to_string(i + 1) + ".jpg") == image.pictures[i]);
    // The output folder, with a trailing slash, is opened exactly once.
    QCOMPARE(ui.openedFolders, std::vector<QString>{QString::fromStdString(out + "/")});
  }
};

}  // namespace bw

QTEST_MAIN(bw::TWindowLoopDeviceTest)
#include "window_loop_device_test.moc"
