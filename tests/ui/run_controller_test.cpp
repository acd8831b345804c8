// The run controller without a window: run sequences played against a
// panel that writes down every call, with real jobs over an image whose
// reading can pause before a chosen block, a scripted desktop and a clock
// moved by hand.
#include "ui/run_controller.h"

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ui/window_rig.h"

namespace bw {

namespace {

using test::kBlock;
using test::WaitUntil;

// The panel's calls as lines. The bar is written down only at 0 and 100 (its
// steps between depend on the block count), and not twice in a row.
class TRecordingPanel final : public IRunPanel {
 public:
  void ShowStartButton(TStartButtonRole role, bool enabled) override {
    Record(std::string("button ") + (role == TStartButtonRole::Start ? "start" : "cancel") +
           (enabled ? " on" : " off"));
  }
  void ShowRestoredCount(int32_t count) override { Record("count " + std::to_string(count)); }
  void ShowTimeRemaining(const std::optional<std::string>& text) override {
    Record("remaining " + text.value_or("estimating"));
  }
  void ShowRecoveryStatus(const std::string& englishText) override {
    Record("status " + englishText);
  }
  void ShowStatus(const std::string& englishText) override { Record("bar text " + englishText); }
  void ShowProgressBar(int position) override {
    if (position != 0 && position != 100) return;
    const std::string line = "bar " + std::to_string(position);
    if (calls.empty() || calls.back() != line) Record(line);
  }
  void ShowResultLines() override { Record("results"); }
  void ShowDrives(const std::vector<TDrive>& drives) override {
    Record("drives " + std::to_string(drives.size()));
  }
  TRunChoices ReadChoices() override { return choices; }
  void SelectSortMode(TSortMode mode) override {
    Record("sort " + std::to_string(static_cast<int>(mode)));
  }

  void Record(const std::string& line) { calls.push_back(line); }

  TRunChoices choices;
  std::vector<std::string> calls;
};

// What the test does, one step after the other.
enum class TStep {
  PauseAtFifthBlock,    // the drive's reads hold before the fifth block
  DriveStopsAnswering,  // every read of the drive fails
  PickerCancels,        // the user cancels the folder picker
  CloseWhilePicking,    // the window closes while the picker is open
  Click,                // the start button
  WaitForFourPictures,  // until the held scan has saved four pictures
  Tick90Seconds,        // 90 s later, one tick
  SwitchLanguage,       // a language is loaded during the run
  Release,              // the held reads go on
  CloseBox,             // the user closes the job's box
  Close,                // the window closes
  CloseForUpdate,       // the update is ready and wants the program ended
  WaitForEnd,           // until every job has returned
};

// A start up to the job's first calls.
const std::vector<std::string> kStarting = {
    "button start off",  // the drive opens off the window's thread
    "button start on",   // it opened; the picker asks for the folder
    "button start off",  // the job is made
    "remaining estimating", "button cancel on", "results", "status Recovering...", "bar 0"};

std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct TRunSequence {
  const char* what;
  std::vector<TStep> steps;
  std::vector<std::string> calls;  // after the drive list was filled
  bool folderOpened = false;
  bool donation = false;
};

class TControllerRig {
 public:
  TControllerRig() : opener(image.bytes, gate) {
    imagePath = folder / "card.img";
    std::ofstream(imagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()),
               static_cast<std::streamsize>(image.bytes.size()));
    panel.choices.drive = TDriveChoice{'E', imagePath, QStringLiteral("[E:] card.img ")};
    panel.choices.sortMode = TSortMode::None;
    TRunServices services(ui, synchronizer, opener, system);
    services.blockSize = kBlock;
    services.tickInterval = std::chrono::milliseconds(0);  // ticks by hand only
    runs = std::make_unique<TRunController>(panel, services);
    runs->SetClock([this] { return now; });
    ui.folderAnswers.push_back(QString::fromStdString(folder / "out"));
  }
  ~TControllerRig() {
    gate.Release();
    synchronizer.Close();
    ui.CloseBoxes();
    runs.reset();
  }

  // False when a wait timed out.
  bool Play(TStep step) {
    switch (step) {
      case TStep::PauseAtFifthBlock:
        gate.PauseAt(4 * kBlock);
        return true;
      case TStep::DriveStopsAnswering:
        opener.goneError = ENODEV;
        return true;
      case TStep::PickerCancels:
        ui.folderAnswers = {std::nullopt};
        return true;
      case TStep::CloseWhilePicking:
        ui.whilePicking = [this] { Close(); };
        return true;
      case TStep::Click:
        runs->StartButtonClicked();
        return true;
      case TStep::WaitForFourPictures:
        return WaitUntil([this] { return gate.Paused() && runs->RestoredCountOfJob() == 4; });
      case TStep::Tick90Seconds:
        now += std::chrono::seconds(90);
        runs->Tick();
        return true;
      case TStep::SwitchLanguage:
        runs->LanguageLoaded();
        return true;
      case TStep::Release:
        gate.Release();
        return true;
      case TStep::CloseBox:
        if (!WaitUntil([this] { return !ui.openNotices.empty(); })) return false;
        ui.openNotices.front()();
        return true;
      case TStep::Close:
        Close();
        return true;
      case TStep::CloseForUpdate:
        runs->CloseWhenIdle([this] { panel.Record("terminate"); });
        return true;
      case TStep::WaitForEnd: {
        const bool ended = WaitUntil([this] { return runs->Idle(); });
        QCoreApplication::processEvents();
        return ended;
      }
    }
    return false;
  }

  // The drive discovery returns the image's drive.
  void ListDrives() {
    TDrive drive;
    drive.letter = 'E';
    drive.devicePath = imagePath;
    drive.caption = "[E:] card.img ";
    runs->DrivesListed({drive});
  }

  // What the window does when it closes.
  void Close() {
    runs->RequestStop();
    synchronizer.Close();
    ui.CloseBoxes();
    gate.Release();
    runs->Join();
  }

  test::TTempFolder folder;
  test::TCardImage image;
  test::TReadGate gate;
  test::TGatedOpener opener;
  test::TScriptedSystem system;
  test::TFakeUiService ui;
  TQtSynchronizer synchronizer;
  TRecordingPanel panel;
  std::string imagePath;
  std::chrono::steady_clock::time_point now =
      std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  std::unique_ptr<TRunController> runs;
};

QString Lines(const std::vector<std::string>& calls) {
  QString text;
  for (const std::string& call : calls) text += QString::fromStdString(call) + QLatin1Char('\n');
  return text;
}

}  // namespace

class TRunControllerTest : public QObject {
  Q_OBJECT

 private slots:
  void runSequences() {
    using enum TStep;
    const std::vector<std::string> completedAfterFour = {"bar 100", "status Recovery completed",
                                                         "count 5", "remaining 0 h 0 m 0 s ",
                                                         "button start on"};
    const TRunSequence sequences[] = {
        {"start, progress, completed",
         {PauseAtFifthBlock, Click, WaitForFourPictures, Tick90Seconds, Release, WaitForEnd},
         Then(Then(kStarting, {"count 4", "remaining 0 h 1 m 30 s "}), completedAfterFour),
         true,
         true},
        {"cancel: the button waits for the job's end call",
         {PauseAtFifthBlock, Click, WaitForFourPictures, Click, Release, WaitForEnd},
         Then(kStarting, {"button start off", "status Aborting recovery operation...", "bar 0",
                          "status Operation aborted.", "count 4", "button start on"})},
        {"the folder picker cancelled: nothing starts",
         {PickerCancels, Click},
         {"button start off", "button start on"}},
        {"the window closes while the picker is open",
         {CloseWhilePicking, Click},
         {"button start off", "button start on"}},
        {"failure: the button is ready before the job's box",
         {DriveStopsAnswering, Click, CloseBox, WaitForEnd},
         Then(kStarting, {"status Operation aborted.", "status Recovery failed", "count 0",
                          "button start on"})},
        {"a language loaded during the run keeps the cancel caption",
         {PauseAtFifthBlock, Click, WaitForFourPictures, SwitchLanguage, Release, WaitForEnd},
         Then(Then(kStarting, {"button cancel on"}), completedAfterFour),
         true,
         true},
        {"closing during the run stops the job; nothing more is shown",
         {PauseAtFifthBlock, Click, WaitForFourPictures, Close},
         kStarting},
        {"closing for an update waits for the run's end",
         {PauseAtFifthBlock, Click, WaitForFourPictures, CloseForUpdate, Release, WaitForEnd},
         Then(Then(kStarting, completedAfterFour), {"terminate"}),
         true,
         true},
        {"closing for an update while no run is on: at once", {CloseForUpdate}, {"terminate"}},
    };
    for (const TRunSequence& sequence : sequences) {
      TControllerRig rig;
      rig.ListDrives();
      QCOMPARE(rig.panel.calls, (std::vector<std::string>{"drives 1", "button start on"}));
      rig.panel.calls.clear();
      for (const TStep step : sequence.steps) QVERIFY2(rig.Play(step), sequence.what);
      QVERIFY2(rig.panel.calls == sequence.calls,
               qPrintable(QString::fromLatin1(sequence.what) + QStringLiteral("\ngot:\n") +
                          Lines(rig.panel.calls) + QStringLiteral("expected:\n") +
                          Lines(sequence.calls)));
      QVERIFY2(rig.ui.openedFolders.empty() != sequence.folderOpened, sequence.what);
      QVERIFY2(rig.ui.donationHeadings.empty() != sequence.donation, sequence.what);
      QCOMPARE(rig.ui.powerOffs, 0);
      // The drive is opened once per start, for the checks; the job scans
      // that volume.
      QVERIFY2(rig.opener.OpenedPaths().size() <= 1, sequence.what);
    }
  }

  // The start button can be pressed once the discovery has returned, also
  // when it found nothing, which the status bar says.
  void anEmptyDriveListIsSaidAndEnablesTheStartButton() {
    TControllerRig rig;
    rig.runs->DrivesListed({});
    QCOMPARE(rig.panel.calls,
             (std::vector<std::string>{"drives 0", "bar text No drives found", "button start on"}));
  }

  // Without a sort item selected a run sorts by month, and the window
  // selects that item once the run starts, not when a start is given up.
  void noSortItemSelectedStartsByMonth() {
    TControllerRig rig;
    rig.ListDrives();
    rig.panel.choices.sortMode.reset();
    rig.ui.folderAnswers = {std::nullopt, QString::fromStdString(rig.folder / "out")};
    rig.runs->StartButtonClicked();
    QVERIFY(rig.runs->Idle());
    QVERIFY(std::count(rig.panel.calls.begin(), rig.panel.calls.end(), "sort 2") == 0);
    rig.runs->StartButtonClicked();
    const std::optional<TRecoveryOptions> options = rig.runs->CurrentJobOptions();
    QVERIFY(options);
    QVERIFY(options->SortMode == TSortMode::Month);
    QVERIFY(std::count(rig.panel.calls.begin(), rig.panel.calls.end(), "sort 2") == 1);
    QVERIFY(rig.Play(TStep::WaitForEnd));
  }

  // What the job is given comes from the window's choices, read at the
  // start; the shutdown choice reaches a live job.
  void theJobGetsTheChoicesOfTheStart() {
    TControllerRig rig;
    rig.ListDrives();
    rig.panel.choices.camera = true;
    rig.panel.choices.software = true;
    rig.panel.choices.sortMode = TSortMode::Year;
    rig.gate.PauseAt(kBlock);
    rig.runs->StartButtonClicked();
    const std::optional<TRecoveryOptions> options = rig.runs->CurrentJobOptions();
    QVERIFY(options);
    QVERIFY(options->OriginFilter == TOriginFilter::CameraOrSoftware);
    QVERIFY(options->SortMode == TSortMode::Year);
    QCOMPARE(options->DriveLetter, std::string("E"));
    QVERIFY(options->SourcePath.empty());
    rig.runs->ShutdownChanged(true);
    rig.gate.Release();
    QVERIFY(rig.Play(TStep::WaitForEnd));
    QCOMPARE(rig.ui.powerOffs, 1);
    QVERIFY(rig.ui.openedFolders.empty());
  }
};

}  // namespace bw

QTEST_GUILESS_MAIN(bw::TRunControllerTest)
#include "run_controller_test.moc"
