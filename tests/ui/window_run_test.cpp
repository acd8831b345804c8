// Scans driven through the window end to end: an image of 128 KiB blocks
// whose reading can pause before a chosen block, a scripted desktop and a
// clock moved by hand. What the user sees and what lands on the disk.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <thread>

#include "engine/remaining_time.h"
#include "ui/radio_group.h"
#include "ui/window_rig.h"
#include "ui/wrap_check_box.h"

namespace bw {

namespace fs = std::filesystem;
using test::kBlock;
using test::RunsOf;
using test::TWindowRig;
using test::WaitUntil;

namespace {

// The idle caption of the start button; both a finished run and an immediate cancel must restore
// this exact text.
const QString kStartCaption = QStringLiteral("Doro za Davuredu");

// Builds the expected status list from UTF-8 literals, so a whole sequence of status texts can be
// compared with one QCOMPARE against a brace list.
std::vector<QString> Texts(std::initializer_list<const char*> texts) {
  std::vector<QString> out;
  for (const char* text : texts) out.push_back(QString::fromUtf8(text));
  return out;
}

// The pictures saved in a folder are the image's, in order, whole.
void ExpectPictures(TWindowRig& rig, const std::string& folder, size_t count) {
  // Counts every entry in the folder, not only .jpg files, so any extra file of any kind makes the
  // count differ from `count`.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  QCOMPARE(files, count);
  // Saved names start at 1 while pictures are indexed from 0: picture 0 must equal 1.jpg byte for
  // byte, picture 1 must equal 2.jpg, and so on. The folder string is joined directly to the name,
  // so it has to end with a separator.
  for (size_t i = 0; i < count; ++i)
    QVERIFY(test::ReadAll(folder + std::to_string(i + 1) + ".jpg") == rig.image.pictures[i]);
}

}  // namespace

// Each slot builds its own TWindowRig, so nothing carries over between tests; the rig's gate stops
// the image reader before a chosen byte offset until Release is called.
class TWindowRunTest : public QObject {
  Q_OBJECT

 private slots:
  void completedRunSavesThePicturesThenOpensTheFolderAndTheDonationDialog() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    // Queues the answer the scripted folder picker gives next; further calls queue further
    // answers, which are used in order.
    const std::string out = rig.NextOutputFolder();
    rig.StartButton()->click();

    // Started: nothing has come from the job yet.
    QVERIFY(RunsOf(form).JobLive());
    // While a job is live, the same button acts as Cancel and stays clickable.
    QCOMPARE(rig.StartButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(rig.StartButton()->isEnabled());
    // Accepts either state because this test never calls show() on the form, so isVisible alone
    // could be false.
    QVERIFY(rig.Control("pnl2")->isVisible() || !rig.Control("pnl2")->isHidden());
    QCOMPARE(rig.LabelText("lblElapsedTime"), QStringLiteral("Estimating..."));
    // A tick before the job has reported any progress leaves the estimate text unchanged, since
    // there is nothing yet to project from.
    RunsOf(form).Tick();
    QCOMPARE(rig.LabelText("lblElapsedTime"), QStringLiteral("Estimating..."));

    // QVERIFY fails the test here if the run does not end.
    QVERIFY(rig.WaitForEnd());
    ExpectPictures(rig, out, rig.image.pictures.size());
    QCOMPARE(rig.statusTexts, Texts({"Recovering...", "Recovery completed"}));
    QCOMPARE(rig.LabelText("lblStatus"), QStringLiteral(" Recovery completed "));
    QCOMPARE(rig.LabelText("lblRestoredCount"), QStringLiteral("5 "));
    // The clock is moved only by hand and never advanced here, so the elapsed time reads zero. The
    // labels carry padding spaces, which are part of the expected text.
    QCOMPARE(rig.LabelText("lblElapsedTime"), QStringLiteral("0 h 0 m 0 s "));
    QCOMPARE(rig.Control<QProgressBar>("pbMainProgress")->value(), 100);
    QCOMPARE(rig.StartButton()->text(), kStartCaption);
    QVERIFY(rig.StartButton()->isEnabled());
    QCOMPARE(RunsOf(form).StartButtonRole(), TStartButtonRole::Start);
    QVERIFY(!RunsOf(form).Recovering());

    // The picker is asked exactly once, with this title.
    QCOMPARE(rig.ui.folderTitles,
             std::vector<QString>{QStringLiteral("Select a folder to save the restored images.")});
    QCOMPARE(rig.ui.openedFolders, std::vector<QString>{QString::fromStdString(out)});
    // One donation dialog is opened, with an empty heading.
    QCOMPARE(rig.ui.donationHeadings, std::vector<QString>{QString()});
    // Without the shutdown box ticked, no power-off is requested.
    QCOMPARE(rig.ui.powerOffs, 0);
    // The drive was opened read-only once, before the picker; the job scanned
    // that volume.
    QCOMPARE(rig.opener.OpenedPaths(), std::vector<std::string>{rig.imagePath});
  }

  // The rows vary the box's state at the start and at the end of the run; only the state at the
  // end should count.
  void shutdownChoiceAtTheEndDecides_data() {
    QTest::addColumn<bool>("tickedAtStart");
    QTest::addColumn<bool>("tickedAtEnd");
    QTest::newRow("ticked") << true << true;
    QTest::newRow("cleared during the run") << true << false;
    QTest::newRow("ticked during the run") << false << true;
  }
  void shutdownChoiceAtTheEndDecides() {
    QFETCH(bool, tickedAtStart);
    QFETCH(bool, tickedAtEnd);
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    const std::string out = rig.NextOutputFolder();
    auto* shutdown = rig.Control<TWrapCheckBox>("chkShutdown");
    shutdown->setChecked(tickedAtStart);
    // Pausing at block 2 gives a point inside the run where the box can be flipped before the job
    // finishes.
    rig.gate.PauseAt(2 * kBlock);
    rig.StartButton()->click();
    QVERIFY(WaitUntil([&] { return rig.gate.Paused(); }));
    shutdown->setChecked(tickedAtEnd);
    rig.gate.Release();
    QVERIFY(rig.WaitForEnd());

    ExpectPictures(rig, out, rig.image.pictures.size());
    // A power-off takes the place of both the folder and the donation dialog. Ticked at the end
    // gives 1 power-off and 0 dialogs; cleared at the end gives 0 power-offs and one of each
    // dialog.
    QCOMPARE(rig.ui.powerOffs, tickedAtEnd ? 1 : 0);
    QCOMPARE(rig.ui.openedFolders.size(), tickedAtEnd ? size_t{0} : size_t{1});
    QCOMPARE(rig.ui.donationHeadings.size(), tickedAtEnd ? size_t{0} : size_t{1});
    // Once the run has ended the box reaches no job.
    shutdown->setChecked(!tickedAtEnd);
    // Toggling the box after the run must not start or revive a job.
    QVERIFY(!RunsOf(form).JobLive());
  }

  void cancelEndsAbortedAndANewStartWaitsForTheJobsAnswer() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    const std::string first = rig.NextOutputFolder("first");
    // The pause at block 3 lets some pictures be saved before the cancel; the check on `kept`
    // below relies on this.
    rig.gate.PauseAt(3 * kBlock);
    rig.StartButton()->click();
    QVERIFY(WaitUntil([&] { return rig.gate.Paused() && RunsOf(form).Recovering(); }));
    // Waiting for progress above 0 makes the cancel land mid-run rather than before the job has
    // reported.
    QVERIFY(WaitUntil([&] { return rig.Control<QProgressBar>("pbMainProgress")->value() > 0; }));

    rig.StartButton()->click();  // Cancel
    // Cancel acts on the window at once: the caption is restored, but the button stays disabled
    // until the job answers.
    QCOMPARE(rig.StartButton()->text(), kStartCaption);
    QVERIFY(!rig.StartButton()->isEnabled());
    QCOMPARE(rig.LabelText("lblStatus"), QStringLiteral(" Aborting recovery operation... "));
    // The job can only see the cancel once its reader passes the gate, so the button is re-enabled
    // only after this release.
    rig.gate.Release();
    QVERIFY(WaitUntil([&] { return rig.StartButton()->isEnabled(); }));
    QCOMPARE(rig.LabelText("lblStatus"), QStringLiteral(" Operation aborted. "));
    // On abort, both the bar and the form's stored progress are reset to zero.
    QCOMPARE(rig.Control<QProgressBar>("pbMainProgress")->value(), 0);
    QCOMPARE(RunsOf(form).RecoveryProgress(), 0.0L);
    QCOMPARE(rig.statusTexts,
             Texts({"Recovering...", "Aborting recovery operation...", "Operation aborted."}));

    // At once a new start, while the old job may still be on its way out.
    const std::string second = rig.NextOutputFolder("second");
    // The click comes straight after the abort, so a fresh job must start even if the previous
    // job's thread has not finished yet.
    rig.StartButton()->click();
    QVERIFY(RunsOf(form).JobLive());
    QVERIFY(rig.WaitForEnd());
    ExpectPictures(rig, second, rig.image.pictures.size());
    // Only the second run completed, so only its folder is opened; the aborted run opened none.
    QCOMPARE(rig.ui.openedFolders, std::vector<QString>{QString::fromStdString(second)});
    QCOMPARE(rig.ui.donationHeadings.size(), size_t{1});
    // What the cancelled scan saved stays: whole pictures only.
    size_t kept = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(first)) ++kept;
    // The cancelled run is expected to have saved at least two pictures but not all of them, and
    // each saved picture must be whole and in order.
    QVERIFY(kept >= 2 && kept < rig.image.pictures.size());
    ExpectPictures(rig, first, kept);
  }

  void aDriveThatStopsAnsweringFailsTheJobWithTheButtonReadyBeforeItsBox() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    rig.NextOutputFolder();
    // The error number of a device that has gone away.
    rig.opener.goneError = ENODEV;  // the drive opens, then its first read fails
    bool readyFirst = false;
    QString statusAtBox;
    // This hook runs while the notice is showing. It records the button and the status at that
    // moment, to prove the window was reset before the box appeared.
    rig.ui.whileNotice = [&] {
      readyFirst = rig.StartButton()->isEnabled() && rig.StartButton()->text() == kStartCaption;
      statusAtBox = rig.LabelText("lblStatus");
    };
    rig.StartButton()->click();
    QVERIFY(WaitUntil([&] { return rig.ui.notices.size() == 1; }));
    QVERIFY(readyFirst);
    QCOMPARE(statusAtBox, QStringLiteral(" Recovery failed "));
    QCOMPARE(rig.ui.notices[0].caption, QStringLiteral("Important notice."));
    QVERIFY2(rig.ui.notices[0].text.startsWith(
                 QStringLiteral("The recovery stopped: the drive can no longer be read.\n")),
             qPrintable(rig.ui.notices[0].text));
    // A failure passes through "Operation aborted." before the final "Recovery failed".
    QCOMPARE(rig.statusTexts, Texts({"Recovering...", "Operation aborted.", "Recovery failed"}));
    QCOMPARE(rig.Control<QProgressBar>("pbMainProgress")->value(), 0);

    // The job waits until its box is closed; the window stays usable.
    QTest::qWait(50);
    // The job no longer counts as live, but it stays among the ending jobs until its box is
    // closed.
    QVERIFY(!RunsOf(form).JobLive());
    QCOMPARE(RunsOf(form).EndingJobs(), size_t{1});
    // Calling the stored callback closes the first notice, which releases the job so that
    // WaitForEnd can succeed.
    rig.ui.openNotices.at(0)();
    QVERIFY(rig.WaitForEnd());
    // A failed run opens neither the folder nor the donation dialog.
    QVERIFY(rig.ui.openedFolders.empty());
    QVERIFY(rig.ui.donationHeadings.empty());
  }

  // An error number adds a second line of detail to the message, while NoMedium with error 0 gives
  // a single line; the newline check below tells the two apart.
  void aDriveThatCannotBeOpenedIsToldBeforeAnyFolderIsAskedFor_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("no permission")
        << int(TOpenResult::OpenFailed) << EACCES
        << QStringLiteral("Please check the disk. The drive can't be read!");
    QTest::newRow("no medium") << int(TOpenResult::NoMedium) << 0
                               << QStringLiteral("Please insert a disk. The drive is empty!");
  }
  void aDriveThatCannotBeOpenedIsToldBeforeAnyFolderIsAskedFor() {
    QFETCH(int, result);
    QFETCH(int, error);
    QFETCH(QString, sentence);
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    rig.NextOutputFolder();
    // With zero opens allowed to work, the very first open fails with the configured result.
    rig.opener.opensThatWork = 0;
    rig.opener.failure = static_cast<TOpenResult>(result);
    rig.opener.failureError = error;
    rig.StartButton()->click();
    // The box is recorded during the click itself, with no waiting; the empty folderTitles shows
    // it came before any picker.
    QCOMPARE(rig.ui.boxes.size(), size_t{1});
    QCOMPARE(rig.ui.boxes[0].caption, QStringLiteral("Important notice."));
    QVERIFY(rig.ui.boxes[0].text.startsWith(sentence));
    // The message contains a newline exactly when an error number came with the failure.
    QCOMPARE(rig.ui.boxes[0].text.contains(QLatin1Char('\n')), error != 0);
    QVERIFY(rig.ui.folderTitles.empty());
    QVERIFY(!RunsOf(form).JobLive());
    QVERIFY(rig.StartButton()->isEnabled());
  }

  void closingTheWindowDuringAScanStopsAndJoinsTheJob_data() {
    QTest::addColumn<bool>("terminate");
    QTest::newRow("close") << false;
    QTest::newRow("terminate") << true;
  }
  void closingTheWindowDuringAScanStopsAndJoinsTheJob() {
    QFETCH(bool, terminate);
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    form.show();
    rig.NextOutputFolder();
    rig.gate.PauseAt(2 * kBlock);
    rig.StartButton()->click();
    QVERIFY(WaitUntil([&] { return rig.gate.Paused(); }));
    // The block being read arrives a little later, as from a slow card.
    std::thread slowRead([&rig] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      rig.gate.Release();
    });
    // The end the update check asks for, when it has replaced the program.
    if (terminate)
      QVERIFY(QMetaObject::invokeMethod(&form, "TerminateApp", Qt::DirectConnection));
    else
      QVERIFY(form.close());
    slowRead.join();
    // After either close or terminate, the job has been joined: it is not live and no ending job
    // is left.
    QVERIFY(!RunsOf(form).JobLive());
    QCOMPARE(RunsOf(form).EndingJobs(), size_t{0});
    // Drains queued events, so any late completion signal would run now and show up in the checks
    // below.
    QCoreApplication::processEvents();
    QVERIFY(rig.ui.openedFolders.empty());
    QVERIFY(rig.ui.donationHeadings.empty());
    QCOMPARE(rig.ui.powerOffs, 0);
  }

  void closingTheWindowWhileAJobsBoxIsOpenReleasesTheJob() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    rig.NextOutputFolder();
    rig.opener.goneError = ENODEV;
    rig.StartButton()->click();
    QVERIFY(WaitUntil([&] { return rig.ui.notices.size() == 1; }));
    QCOMPARE(RunsOf(form).EndingJobs(), size_t{1});
    // Closing calls closeBoxes once, which releases the job held by the open notice.
    QVERIFY(form.close());
    QCOMPARE(rig.ui.closeBoxesCalls, 1);
    QCOMPARE(RunsOf(form).EndingJobs(), size_t{0});
  }

  void closingTheWindowWhileThePickerIsOpenStartsNothing() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    rig.NextOutputFolder();
    // The picker hook closes the window while the folder picker is still up.
    rig.ui.whilePicking = [&form] { form.close(); };
    rig.StartButton()->click();
    QVERIFY(!RunsOf(form).JobLive());
    // The drive was opened once, before the picker, and no job followed.
    QCOMPARE(rig.opener.OpenedPaths().size(), size_t{1});
  }

  void aFolderOnTheScannedDriveIsRefusedOkAsksAgainCancelStops() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    rig.NextOutputFolder("a");
    rig.NextOutputFolder("b");
    // One sameDrive answer is used per picked folder, so both "a" and "b" count as lying on the
    // scanned drive.
    rig.system.sameDrive = {true, true};
    // OK on the first refusal opens the picker again; Cancel on the second refusal ends the start.
    rig.ui.boxAnswers = {TBoxAnswer::Ok, TBoxAnswer::Cancel};
    rig.StartButton()->click();
    QCOMPARE(rig.ui.folderTitles.size(), size_t{2});
    QCOMPARE(rig.ui.boxes.size(), size_t{2});
    for (const auto& box : rig.ui.boxes) {
      QCOMPARE(box.caption, QStringLiteral("Important notice."));
      QCOMPARE(box.text, QStringLiteral("Please select a folder on a different drive!\nYou can't "
                                        "save the files to the same drive they get recovered "
                                        "from."));
      QVERIFY(box.buttons == TBoxButtons::OkCancel);
      QVERIFY(box.icon == TBoxIcon::Information);
    }
    QVERIFY(!RunsOf(form).JobLive());
    // A refused folder is not created.
    QVERIFY(!fs::exists(rig.folder / "a"));

    // OK, then a folder elsewhere: the scan starts.
    rig.system.sameDrive = {true};
    rig.ui.boxAnswers = {TBoxAnswer::Ok};
    // "c" is refused and answered with OK; "d" then finds no sameDrive answer left and is
    // accepted.
    rig.NextOutputFolder("c");
    const std::string elsewhere = rig.NextOutputFolder("d");
    rig.StartButton()->click();
    QVERIFY(RunsOf(form).JobLive());
    // The job takes the folder from the last picking, not any refused one.
    QCOMPARE(RunsOf(form).CurrentJobOptions()->OutputFolder, elsewhere);
    QVERIFY(rig.WaitForEnd());
    ExpectPictures(rig, elsewhere, rig.image.pictures.size());
  }

  void aSourceMountedReadWriteIsScannedOnlyAfterOk() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    rig.system.mountedReadWrite = true;
    rig.NextOutputFolder();
    // Cancel on the read-write warning stops the start before any job exists.
    rig.ui.boxAnswers = {TBoxAnswer::Cancel};
    rig.StartButton()->click();
    QVERIFY(!RunsOf(form).JobLive());
    QCOMPARE(rig.ui.boxes.size(), size_t{1});
    QVERIFY(rig.ui.boxes[0].buttons == TBoxButtons::OkCancel);
    QVERIFY(rig.ui.boxes[0].text.contains(QStringLiteral("is mounted read-write")));

    // Each start asks the picker again, so another answer is queued.
    rig.NextOutputFolder();
    rig.ui.boxAnswers = {TBoxAnswer::Ok};
    rig.StartButton()->click();
    QVERIFY(RunsOf(form).JobLive());
    QVERIFY(rig.WaitForEnd());
  }

  void theJobGetsTheFilterOfTheCheckBoxesAndTheDriveOfTheItem() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    struct {
      bool camera, software;
      uint8_t filter;
    } cases[] = {{false, false, 1}, {true, false, 2}, {false, true, 4}, {true, true, 6}};
    int run = 0;
    for (const auto& c : cases) {
      rig.Control<QCheckBox>("chkCam")->setChecked(c.camera);
      rig.Control<QCheckBox>("chkApp")->setChecked(c.software);
      rig.NextOutputFolder("run" + std::to_string(run++));
      // Pausing at the first block keeps the job live long enough to read its options right after
      // the click.
      rig.gate.PauseAt(kBlock);
      rig.StartButton()->click();
      const std::optional<TRecoveryOptions> options = RunsOf(form).CurrentJobOptions();
      QVERIFY(options);
      QCOMPARE(static_cast<int>(options->OriginFilter), static_cast<int>(c.filter));
      QCOMPARE(options->DriveLetter, std::string("E"));
      // With the sort group left untouched, the job gets no sorting.
      QVERIFY(options->SortMode == TSortMode::None);
      rig.gate.Release();
      QVERIFY(rig.WaitForEnd());
    }
  }

  void theTickerShowsTheCountAndTheEstimateDuringARun() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    // Arguments: the pause offset, the elapsed time the clock reports, and the count label
    // expected at the pause.
    QVERIFY(rig.RunUntilPausedAt(4 * kBlock, std::chrono::seconds(90), QStringLiteral("4 ")));
    QVERIFY(RunsOf(form).RecoveryProgress() > 0);
    // The label must equal RemainingTimeText for the same 90 seconds and the form's own progress
    // value.
    QCOMPARE(rig.LabelText("lblElapsedTime"),
             QString::fromStdString(*RemainingTimeText(90, RunsOf(form).RecoveryProgress())));
    rig.gate.Release();
    QVERIFY(rig.WaitForEnd());
  }

  void anUnreadableStretchIsShownAndTheScanGoesOn() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    const std::string out = rig.NextOutputFolder();
    rig.opener.badOffset = 5 * kBlock + 1024;  // between two pictures
    rig.opener.badLength = 512;
    rig.StartButton()->click();
    QVERIFY(rig.WaitForEnd());
    // The range is inclusive: 1024 + 512 − 1 = 1535 bytes past 5 * kBlock.
    const QString shown = QStringLiteral("Unreadable bytes, read as zeros: %1-%2 (512 bytes)")
                              .arg(5 * kBlock + 1024)
                              .arg(5 * kBlock + 1535);
    // The unreadable stretch is reported between the start and completion texts; the zeros fall
    // between pictures, so all pictures are still restored.
    QCOMPARE(rig.statusTexts, (std::vector<QString>{QStringLiteral("Recovering..."), shown,
                                                    QStringLiteral("Recovery completed")}));
    ExpectPictures(rig, out, rig.image.pictures.size());
    QVERIFY(!RunsOf(form).JobLive());
  }

  void withoutDrivesTheStartButtonDoesNothing() {
    TWindowRig rig;
    // With no drives, Start stays enabled but a click asks for nothing and starts nothing.
    rig.drives.clear();
    TfrmMain& form = rig.Start();
    QVERIFY(rig.StartButton()->isEnabled());
    QCOMPARE(rig.statusTexts, Texts({"No drives found"}));
    rig.NextOutputFolder();
    rig.StartButton()->click();
    QVERIFY(rig.ui.folderTitles.empty());
    QVERIFY(rig.ui.boxes.empty());
    QVERIFY(!RunsOf(form).JobLive());
  }
};

}  // namespace bw

QTEST_MAIN(bw::TWindowRunTest)
#include "window_run_test.moc"
