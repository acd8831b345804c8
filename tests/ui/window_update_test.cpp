// The update check as the window runs it: what it shows, where it reads the
// server's location, closing while it downloads, and an update that waits for
// the user's scan.
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <string>

#include "i18n/translate.h"
#include "support/signing_key.h"
#include "support/update_publisher.h"
#include "support/update_server.h"
#include "ui/status_bar.h"
#include "ui/window_rig.h"
#include "update/app_folder.h"

namespace bw {

namespace {

QString Tr(const char* text) { return QString::fromStdString(Translate(text)); }

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = test::ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// A newer version whose one file, "prog", trickles in when `how` is "slow".
void ServeUpdate(test::TUpdateServer& server, const test::TSigningKey& key,
                 const std::string& how = "", const std::string& content = "the new program") {
  test::Publish(server, key, "2.0.0.0", {{"prog", 1, content}});
  test::ServeSignedFile(server, key, "prog", content, how);
}

// The rig's update check goes to `server` with the key's signatures; the
// stand-in program is a file of the test's folder.
void UseServer(test::TWindowRig& rig, const test::TUpdateServer& server,
               const test::TSigningKey& key) {
  rig.updateBase = server.Base();
  rig.update.publicKey = key.PublicKey();
  rig.update.selfUpdate = true;
  rig.update.programPath = rig.folder / "prog";
  test::WriteFile(rig.update.programPath, "the program as it runs");
  ::chmod(rig.update.programPath.c_str(), 0755);
}

}  // namespace

class TWindowUpdateTest : public QObject {
  Q_OBJECT

 private slots:
  // The location comes from [update] UpdateBase; the file keeps that line as
  // it was and gains nothing of the update check.
  void noServerSaysSoAndTheSettingsStayAsTheyWere() {
    test::TWindowRig rig;
    // Without its final "/", which the program adds.
    std::string base = rig.closedPort.Base();
    base.pop_back();
    const std::string settings =
        "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n\r\n[update]\r\n"
        "UpdateBase=" +
        base + "\r\n\r\n";
    test::WriteFile(rig.settingsPath, settings);
    rig.updateBase.reset();
    rig.Start();
    QCOMPARE(rig.updateTexts, (std::vector<QString>{QStringLiteral("Update completed"),
                                                    QStringLiteral("No internet connection!")}));
    QCOMPARE(rig.LabelText("lblStatus"), QStringLiteral(" No internet connection! "));
    QCOMPARE(rig.Control<QProgressBar>("pbMainProgress")->value(), 0);
    rig.form.reset();
    QCOMPARE(ReadText(rig.settingsPath), settings);
  }

  void noServerInTheWindowsLanguage() {
    test::TWindowRig rig;
    test::WriteFile(rig.settingsPath, "[main]\r\nLanguage=GERMAN\r\n");
    const TfrmMain& form = rig.Start();
    if (test::PickerLanguage(form) != "GERMAN") QSKIP("the window offers no German yet");
    QVERIFY(Tr("No internet connection!") != QStringLiteral("No internet connection!"));
    QCOMPARE(rig.Control<TStatusBar>("sbMain")->panelText(), Tr("No internet connection!"));
    QCOMPARE(rig.LabelText("lblStatus"),
             QLatin1Char(' ') + Tr("No internet connection!") + QLatin1Char(' '));
  }

  void aFileThatIsNotOursFailsTheUpdate() {
    test::TUpdateServer server;
    test::TSigningKey key;
    test::TWindowRig rig;
    UseServer(rig, server, key);
    ServeUpdate(server, key);
    server.Serve("files/prog.minisig", test::TSigningKey().SignAs("the new program", "prog"));
    rig.Start();
    QCOMPARE(rig.LabelText("lblStatus"), QStringLiteral(" Update failed "));
    QCOMPARE(rig.Control<QProgressBar>("pbMainProgress")->value(), 0);
    QVERIFY(!std::filesystem::exists(rig.folder / "prog.up"));
    QVERIFY(!std::filesystem::exists(rig.folder / "version.txt"));
  }

  // Closing stops the transfer at once; nothing of the update stays.
  void closingWhileAFileArrives() {
    test::TUpdateServer server;
    test::TSigningKey key;
    test::TWindowRig rig;
    UseServer(rig, server, key);
    ServeUpdate(server, key, "slow", std::string(4000, 'p'));
    rig.waitForUpdate = false;
    rig.Start();
    QVERIFY(test::WaitUntil(
        [&] { return rig.Control<QProgressBar>("pbMainProgress")->value() > 0; }, 20000));
    QElapsedTimer closing;
    closing.start();
    rig.form.reset();
    QVERIFY2(closing.elapsed() < 5000, "closing waited for the download");
    for (const auto& entry : std::filesystem::directory_iterator(rig.folder.Path())) {
      const std::string name = entry.path().filename().string();
      QVERIFY2(name == "card.img" || name == "settings.ini" || name == "prog", name.c_str());
    }
  }

  // The update is ready while a scan runs: the program ends only after the
  // scan has ended.
  void anUpdateWaitsForTheRunningScan() {
    test::TUpdateServer server;
    test::TSigningKey key;
    test::TWindowRig rig;
    UseServer(rig, server, key);
    // Slow enough that the scan is under way before the update is ready.
    ServeUpdate(server, key, "slow", std::string(32, 'p'));
    int scriptStarts = 0;
    int terminations = 0;
    rig.update.startScript = [&](const TAppFolder&) { ++scriptStarts; };
    rig.update.terminate = [&] { ++terminations; };
    rig.waitForUpdate = false;
    TfrmMain& form = rig.Start();
    rig.NextOutputFolder();
    rig.gate.PauseAt(4 * test::kBlock);
    rig.StartButton()->click();
    QVERIFY(test::WaitUntil([&] { return rig.gate.Paused(); }));
    QVERIFY(test::WaitUntil([&] { return !test::UpdateCheckRunning(form); }, 20000));
    QCOMPARE(scriptStarts, 1);
    QTest::qWait(600);
    QCOMPARE(terminations, 0);
    QVERIFY(test::RunsOf(form).JobLive());
    rig.gate.Release();
    QVERIFY(rig.WaitForEnd());
    QVERIFY(test::WaitUntil([&] { return terminations == 1; }));
    QCOMPARE(rig.statusTexts.back(), QStringLiteral("Recovery completed"));
  }
};

}  // namespace bw

QTEST_MAIN(bw::TWindowUpdateTest)
#include "window_update_test.moc"
