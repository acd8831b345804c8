// The settings file through the window's start, its option boxes and a
// recovery start, byte for byte; the language stored at start; the version
// on the About page.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <optional>

#include "settings/file_bytes.h"
#include "ui/radio_group.h"
#include "ui/window_rig.h"

namespace bw {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TWindowRig;

// Each test seeds the settings file before Start and compares its bytes afterwards;
// rig.form.reset() destroys the window, which writes the file again.
class TWindowSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void startLoadsTheOptionsAndWritesBackWhatChanged_data() {
    QTest::addColumn<QString>("before");  // a null string: no file
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("camera");
    QTest::addColumn<bool>("software");
    QTest::addColumn<int>("sort");
    // A null `before` means no file is written before Start.
    const auto row = [](const char* name, const char* before, const char* after, bool camera,
                        bool software, int sort) {
      QTest::newRow(name) << (before ? QString::fromLatin1(before) : QString())
                          << QString::fromLatin1(after) << camera << software << sort;
    };
    // Lines end in CRLF, and each section ends with a blank line.
    row("first start", nullptr, "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n\r\n", false, false, 0);
    // A checkbox value of 2 reads as ticked and is written back normalised to 1.
    row("a boolean 2 is written back as 1", "[main]\r\nLanguage=ENGLISH\r\nchkCam=2\r\n",
        "[main]\r\nLanguage=ENGLISH\r\nchkCam=1\r\ngrpSort=0\r\n\r\n", true, false, 0);
    // 7 lies past the last item, so the index is clamped to 3 and that value is stored.
    row("a sort mode past the last item", "[main]\r\nLanguage=ENGLISH\r\ngrpSort=7\r\n",
        "[main]\r\nLanguage=ENGLISH\r\ngrpSort=3\r\n\r\n", false, false, 3);
    // A value below -1 selects nothing and is kept as written.
    row("a sort mode below -1 selects nothing and stays",
        "[main]\r\nLanguage=ENGLISH\r\ngrpSort=-5\r\n",
        "[main]\r\nLanguage=ENGLISH\r\ngrpSort=-5\r\n\r\n", false, false, -1);
    // Hex values in either 0x or $ form read as 2, and an unchanged value keeps its spelling.
    row("hexadecimal 0x", "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0x2\r\n",
        "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0x2\r\n\r\n", false, false, 2);
    row("hexadecimal $", "[main]\r\nLanguage=ENGLISH\r\ngrpSort=$2\r\n",
        "[main]\r\nLanguage=ENGLISH\r\ngrpSort=$2\r\n\r\n", false, false, 2);
    // Section and key names match regardless of case; existing keys keep their spelling, while the
    // added grpSort key uses the program's.
    row("keys in another case", "[MAIN]\r\nlanguage=ENGLISH\r\nCHKCAM=1\r\nchkapp=1\r\n",
        "[MAIN]\r\nlanguage=ENGLISH\r\nCHKCAM=1\r\nchkapp=1\r\ngrpSort=0\r\n\r\n", true, true, 0);
    // Comments are dropped, unknown keys keep their place, a missing Language is appended at the
    // end of [main], and [update] is kept.
    row("unknown entries stay, comments go",
        "; by hand\r\n[main]\r\n;note\r\nWindowLeft=10\r\ngrpSort=1\r\n[update]\r\n"
        "UpdateBase=https://example.org/\r\n",
        "[main]\r\nWindowLeft=10\r\ngrpSort=1\r\nLanguage=ENGLISH\r\n\r\n[update]\r\n"
        "UpdateBase=https://example.org/\r\n\r\n",
        false, false, 1);
    row("a language not offered is replaced", "[main]\r\nLanguage=ARABIC\r\ngrpSort=2\r\n",
        "[main]\r\nLanguage=ENGLISH\r\ngrpSort=2\r\n\r\n", false, false, 2);
  }
  void startLoadsTheOptionsAndWritesBackWhatChanged() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, camera);
    QFETCH(bool, software);
    QFETCH(int, sort);
    TWindowRig rig;
    if (!before.isNull()) test::WriteFile(rig.settingsPath, before.toStdString());
    TfrmMain& form = rig.Start();
    // Start alone already writes the file.
    QCOMPARE(QString::fromStdString(ReadBytes(rig.settingsPath)), after);
    QCOMPARE(rig.Control<QCheckBox>("chkCam")->isChecked(), camera);
    QCOMPARE(rig.Control<QCheckBox>("chkApp")->isChecked(), software);
    QCOMPARE(rig.Control<TRadioGroup>("grpSort")->itemIndex(), sort);
    QCOMPARE(test::PickerLanguage(form), std::string("ENGLISH"));
    QVERIFY(rig.ui.notices.empty());
    // The end writes the same once more.
    rig.form.reset();
    // Destroying the window writes again, with identical bytes.
    QCOMPARE(QString::fromStdString(ReadBytes(rig.settingsPath)), after);
  }

  void everyChangeOfAnOptionIsWrittenAtOnceInItsPlace() {
    TWindowRig rig;
    test::WriteFile(rig.settingsPath, "[main]\r\nCHKCAM=0\r\nLanguage=ENGLISH\r\ngrpSort=1\r\n");
    rig.Start();
    auto* camera = rig.Control<QCheckBox>("chkCam");
    // The existing CHKCAM line is rewritten in place, keeping its upper-case key.
    camera->setChecked(true);
    QCOMPARE(ReadBytes(rig.settingsPath),
             std::string("[main]\r\nCHKCAM=1\r\nLanguage=ENGLISH\r\ngrpSort=1\r\n\r\n"));
    rig.Control<QCheckBox>("chkApp")->setChecked(true);
    camera->setChecked(false);
    rig.Control<TRadioGroup>("grpSort")->setItemIndex(3);
    // A key not yet in the file, chkApp, is appended after the existing keys of [main].
    QCOMPARE(
        ReadBytes(rig.settingsPath),
        std::string("[main]\r\nCHKCAM=0\r\nLanguage=ENGLISH\r\ngrpSort=3\r\nchkApp=1\r\n\r\n"));
    // Clearing the sort choice is silent and stores nothing.
    rig.Control<TRadioGroup>("grpSort")->setItemIndex(-1);
    QCOMPARE(
        ReadBytes(rig.settingsPath),
        std::string("[main]\r\nCHKCAM=0\r\nLanguage=ENGLISH\r\ngrpSort=3\r\nchkApp=1\r\n\r\n"));
  }

  void aStartWithoutSortModeSelectsAndStoresSortByMonth() {
    TWindowRig rig;
    test::WriteFile(rig.settingsPath, "[main]\r\nLanguage=ENGLISH\r\ngrpSort=-1\r\n");
    TfrmMain& form = rig.Start();
    QCOMPARE(rig.Control<TRadioGroup>("grpSort")->itemIndex(), -1);
    rig.NextOutputFolder();
    rig.StartButton()->click();
    // Starting with no sort mode selects index 2 and stores it before the job begins.
    QCOMPARE(rig.Control<TRadioGroup>("grpSort")->itemIndex(), 2);
    QVERIFY(test::RunsOf(form).CurrentJobOptions()->SortMode == TSortMode::Month);
    QCOMPARE(ReadBytes(rig.settingsPath),
             std::string("[main]\r\nLanguage=ENGLISH\r\ngrpSort=2\r\n\r\n"));
    QVERIFY(rig.WaitForEnd());
  }

  void aFileThatCannotBeWrittenIsReportedOncePerRun() {
    TWindowRig rig;
    // A file stands where the settings' folder should be.
    test::WriteFile(rig.folder / "blocked", "not a folder");
    // The settings file's parent path is a regular file, so no write can succeed.
    rig.settingsPath = rig.folder / "blocked/settings.ini";
    rig.Start();
    rig.Control<QCheckBox>("chkCam")->setChecked(true);
    rig.Control<QCheckBox>("chkCam")->setChecked(false);
    // Two failed writes lead to only one notice.
    QCOMPARE(rig.ui.notices.size(), size_t{1});
    QCOMPARE(rig.ui.notices[0].caption, QStringLiteral("Important notice."));
    QVERIFY2(rig.ui.notices[0].text.contains(QString::fromStdString(rig.settingsPath)),
             qPrintable(rig.ui.notices[0].text));
    // The options stay in memory: the box shows the state the user chose.
    QVERIFY(!rig.Control<QCheckBox>("chkCam")->isChecked());
    rig.form.reset();
    // The write on destruction adds no further notice.
    QCOMPARE(rig.ui.notices.size(), size_t{1});
  }

  void aFileThatCannotBeReadIsLeftAloneAndReportedOnce() {
    TWindowRig rig;
    fs::create_directory(rig.settingsPath);  // a folder where the file should be
    rig.Start();
    rig.Control<QCheckBox>("chkApp")->setChecked(true);
    QCOMPARE(rig.ui.notices.size(), size_t{1});
    rig.form.reset();
    // The folder is left as it was, not replaced by a file.
    QVERIFY(fs::is_directory(rig.settingsPath));
  }

  void theAboutPageShowsTheProgramsVersion() {
    TWindowRig rig;
    rig.Start();
    QCOMPARE(rig.LabelText("lblVersion"), QStringLiteral("Version 1.9.1.0"));
  }
};

}  // namespace bw

QTEST_MAIN(bw::TWindowSettingsTest)
#include "window_settings_test.moc"
