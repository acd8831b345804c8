// The window in a language: the picker's items, a load putting captions,
// hints and sort items on the controls, a choice in the picker, a switch
// during a scan, the first start on a German system, the toolkit's own
// texts, and the caption dump.
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "i18n/language_list.h"
#include "settings/file_bytes.h"
#include "support/fake_language_resources.h"
#include "ui/language_picker.h"
#include "ui/radio_group.h"
#include "ui/script_face.h"
#include "ui/window_rig.h"
#include "ui/wrap_check_box.h"
#include "version/file_version_information.h"

namespace bw {

using test::kBlock;
using test::ReadBytes;
using test::TWindowRig;

namespace {

// Builds one INI-style section: for example, Section("main", "Name=X\r\n") gives
// "[main]\r\nName=X\r\n\r\n". The extra CRLF leaves a blank line after every section.
std::string Section(const char* name, const std::string& lines) {
  return std::string("[") + name + "]\r\n" + lines + "\r\n";
}

// Builds a whole table: three fixed leading bytes, then the main section holding Name, then
// captions, hints and strings in that order. An empty argument leaves just the header and a blank
// line, as ARABIC's table shows.
std::string Table(const std::string& name, const std::string& captions, const std::string& hints,
                  const std::string& strings) {
  return "\xEF\xBB\xBF" + Section("main", "Name=" + name + "\r\n") + Section("captions", captions) +
         Section("hints", hints) + Section("strings", strings);
}

// A small world of languages: ARABIC is not offered, SWEDISH has only two
// sort items (and a fourth after the gap).
struct TFakeLanguages {
  // A fake resource store keyed by id; each test hands its address to the rig in place of the
  // tables compiled into the program.
  test::TFakeLanguageResources resources;

  TFakeLanguages() {
    // The list file that names the ids, one per CRLF line. Its order is the order the picker must
    // show, less any id that is not offered.
    resources.files["LANGUAGES"] = "ARABIC\r\nENGLISH\r\nGERMAN\r\nSWEDISH\r\n";
    // ARABIC is listed and has a table, yet pickerOffersTheOfferedTablesInListOrder expects no
    // item for it.
    resources.files["ARABIC"] = Table("Arabic", "", "", "");
    // btnRecover's caption "Doro za Davuredu" is also a key in strings.
    // aChoiceIsStoredAndLoadedOnlyWhenTheUserMakesIt reads this caption to tell that no German
    // load has happened yet.
    resources.files["ENGLISH"] = Table(
        "English",
        "TabSheet1=Recovery\r\ngrpSort=Sort pictures into folders:\r\n"
        "grpSort_items_1=Don't sort\r\ngrpSort_items_2=Sort by Day\r\n"
        "grpSort_items_3=Sort by Month\r\ngrpSort_items_4=Sort by Year\r\n"
        "chkShutdown=Turn off computer when finished\r\nbtnRecover=Doro za Davuredu\r\n"
        "lblStatus=\r\nLabel9=Select the Drive where your Pictures were lost:\r\n",
        "btnRecover=Start recovery\r\n", "Doro za Davuredu=Doro za Davuredu\r\nCancel=Cancel\r\n");
    // "#13#" inside a value is the table's line break, which the load turns into "\n". The bare
    // "Label6" line has no "=", so the design text stays. The strings section holds the status
    // texts that the width checks measure.
    resources.files["GERMAN"] =
        Table("Deutsch",
              "TabSheet1=Wiederherstellen\r\ngrpSort=Bilder in Ordner sortieren:\r\n"
              "grpSort_items_1=Nicht sortieren\r\ngrpSort_items_2=Nach Tag\r\n"
              "grpSort_items_3=Nach Monat\r\ngrpSort_items_4=Nach Jahr\r\n"
              "chkShutdown=Computer ausschalten,#13#wenn fertig\r\n"
              "btnRecover=Wiederherstellung starten\r\nlblStatus=\r\n"
              "Label9=W\xC3\xA4hlen Sie das Laufwerk,#13#auf dem die Bilder verloren gingen:\r\n"
              "Label6\r\n",
              "btnRecover=Startet die Wiederherstellung\r\n"
              "chkShutdown=Schaltet den PC aus,#13#wenn alles fertig ist\r\n",
              "Doro za Davuredu=Wiederherstellung starten\r\nCancel=Abbrechen\r\n"
              "Recovering...=Wird wiederhergestellt \xE2\x80\xA6\r\n"
              "Aborting recovery operation...=Die Wiederherstellung wird jetzt abgebrochen\r\n");
    // Sort items 1, 2 and 4 with 3 missing: reading stops at the gap, so only two items load.
    // There are no hints and no TabSheet1 entry.
    resources.files["SWEDISH"] =
        Table("Svenska",
              "grpSort=Sortera bilder:\r\ngrpSort_items_1=Sortera inte\r\n"
              "grpSort_items_2=Efter dag\r\ngrpSort_items_4=Efter \xC3\xA5r\r\n",
              "", "Doro za Davuredu=Starta\r\n");
  }
};

// Copies the box's item texts in index order, so a test can compare them with a QStringList in one
// QCOMPARE.
QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

// dump.ini after a load of the fake German table: every control in the
// order of the loader's walk, the last made first; a control the table has
// no entry for shows its design text. The version is put in by the test.
const char kExpectedDump[] =
    "\xEF\xBB\xBF[Caption]\r\n"
    "btn2=btn2\r\n"
    "TabSheet1=Wiederherstellen\r\n"
    "chkShutdown=Computer ausschalten,#13#wenn fertig\r\n"
    "lblRestoredCount=0 \r\n"
    "Label5=Status:\r\n"
    "Label3=Time remaining:\r\n"
    "Label6=Pictures restored:\r\n"
    "btnRecover=Wiederherstellung starten\r\n"
    "Label9=W\xC3\xA4hlen Sie das Laufwerk,#13#auf dem die Bilder verloren gingen:\r\n"
    "TabSheet2=Settings\r\n"
    "grpSort=Bilder in Ordner sortieren:\r\n"
    "GroupBox1=Only recover pictures made by:\r\n"
    "chkApp=a Graphic Software\r\n"
    "chkCam=a Cam / Phone\r\n"
    "TabSheet5=About\r\n"
    "lbl3=https://brindlewick.example/\r\n"
    "Label8=\xC2\xA9 2026 Brindlewick. All rights reserved.\r\n"
    "lblVersion=Version\r\n"
    "Label2=Brindlewick\r\n"
    "Label13=Get lost pictures back.\r\n"
    "Label1=Brindlewick\r\n"
    "\r\n"
    "[hint]\r\n"
    "chkShutdown=Schaltet den PC aus,#13#wenn alles fertig ist\r\n"
    "btnRecover=Startet die Wiederherstellung\r\n"
    "cbbRecoverDrive=Select a drive to recover\r\n"
    "chkApp=Only recover pictures, created or edited by a editing software\r\n"
    "chkCam=Only recover pictures, created by a Digicam\r\n"
    "lbl3=Click to visit our website\r\n"
    "\r\n";

// Wraps the line in CRLF on both sides, so only a whole line matches: "Language=GERMAN" does not
// match a longer value. A match on the very first line of the file would need a CRLF before it, so
// that line cannot be checked this way.
bool SettingsHold(const TWindowRig& rig, const std::string& line) {
  return ReadBytes(rig.settingsPath).find("\r\n" + line + "\r\n") != std::string::npos;
}

}  // namespace

// Each private slot is one test that builds its own rig and window, so no state carries from one
// test to the next.
class TWindowLanguageTest : public QObject {
  Q_OBJECT

 private slots:
  // With no setting and no locale, the first offered item (ENGLISH, index 0) is selected. Each
  // item shows its table's Name, and its data is the id.
  void pickerOffersTheOfferedTablesInListOrder() {
    TFakeLanguages languages;
    TWindowRig rig;
    rig.languages = &languages.resources;
    rig.Start();
    QCOMPARE(Items(*rig.Control<QComboBox>("cbb1")),
             (QStringList{"English", "Deutsch", "Svenska"}));
    QCOMPARE(test::OfferedLanguages(*rig.form),
             (std::vector<std::string>{"ENGLISH", "GERMAN", "SWEDISH"}));
    QCOMPARE(rig.Control<QComboBox>("cbb1")->currentIndex(), 0);
  }

  // Every offered table is an item, in the order of LANGUAGES, under its own
  // name.
  void pickerHoldsEveryOfferedShippedTable() {
    // No languages are set on the rig, so the window reads the tables compiled into the program.
    TWindowRig rig;
    rig.Start();
    const ILanguageResources& shipped = EmbeddedLanguageResources();
    std::vector<std::string> expected;
    // The expected ids are rebuilt here from ReadLanguageIds and IsOfferedLanguage, so the picker
    // must match both the list order and the filter.
    for (const std::string& id : ReadLanguageIds(shipped))
      if (IsOfferedLanguage(id)) expected.push_back(id);
    QCOMPARE(test::OfferedLanguages(*rig.form), expected);
    // Each of these ids must appear exactly once, which also catches a duplicate item.
    for (const char* id : {"ENGLISH", "GERMAN", "JAPANESE", "URDU"})
      QVERIFY2(std::count(expected.begin(), expected.end(), id) == 1, id);
    auto* picker = rig.Control<QComboBox>("cbb1");
    QCOMPARE(picker->count(), static_cast<int>(expected.size()));
    // This fixed count pins the shipped set: adding or removing an offered table changes it.
    QCOMPARE(picker->count(), 51);
    QCOMPARE(picker->itemText(0), QStringLiteral("Afrikaans"));
    QCOMPARE(picker->itemText(50), QStringLiteral("Tiếng Việt"));
    // findData finds the item by the id kept as item data; the test then reads that item's shown
    // text.
    QCOMPARE(picker->itemText(picker->findData(QStringLiteral("JAPANESE"))),
             QStringLiteral("日本語"));
  }

  void pickerDrawsEveryItemBlackOnWhiteAtOneHeight() {
    // The picker is tested alone, outside the window, with a fixed 16 px font.
    TLanguagePicker picker;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    picker.setFont(font);
    picker.addItems({QStringLiteral("English"), QStringLiteral("日本語"), QStringLiteral("اردو")});
    // The expected height is the single-line height of a sample of Han and kana plus 4 px. Every
    // item must have this height, whatever its script.
    const int height =
        QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("中文日本語")).height() + 4;
    QCOMPARE(picker.itemHeight(), height);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 170, height);
    // The image is the size of one item's rect, 170 px wide and one item high.
    QImage plain(option.rect.size(), QImage::Format_RGB32);
    for (int item = 0; item < picker.count(); ++item) {
      const QModelIndex index = picker.model()->index(item, 0);
      QCOMPARE(picker.itemDelegate()->sizeHint(option, index).height(), height);
      // The selected item looks like every other.
      QImage selected = plain;
      using TState = QStyle::State;
      // Each item is painted twice on red-filled images, once with no state and once selected with
      // focus. The fill means any difference in which pixels the delegate paints shows up in the
      // comparison.
      for (auto [image, state] :
           {std::pair{&plain, TState(QStyle::State_None)},
            std::pair{&selected, TState(QStyle::State_Selected | QStyle::State_HasFocus)}}) {
        image->fill(Qt::red);
        QPainter painter(image);
        option.state = state;
        picker.itemDelegate()->paint(&painter, option, index);
      }
      QCOMPARE(selected, plain);
    }
    // A smaller font later leaves the tallest height.
    font.setPixelSize(10);
    picker.setFont(font);
    // The item height is still the one measured at 16 px, not one taken from the 10 px font.
    QCOMPARE(picker.itemHeight(), height);

    // The closed field: white, with black text from 4 px right and 2 px down.
    font.setPixelSize(16);
    picker.setFont(font);
    // A fixed widget size gives a known edit-field rect for the pixel checks below.
    picker.resize(177, 36);
    picker.setCurrentIndex(0);
    QStyleOptionComboBox field;
    field.initFrom(&picker);
    // The style gives the rect of the closed field's text area; the checks below only look inside
    // it.
    const QRect rect = picker.style()->subControlRect(QStyle::CC_ComboBox, &field,
                                                      QStyle::SC_ComboBoxEditField, &picker);
    const QImage image = picker.grab().toImage();
    QCOMPARE(image.pixelColor(rect.topLeft()), QColor(Qt::white));
    int darkest = 255;
    // Every pixel in the first 4 columns or the first 2 rows of the field must be light (grey
    // above 200). The darkest pixel anywhere in the field must be below 60, which shows that dark
    // text was drawn.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x) {
        const int grey = qGray(image.pixel(x, y));
        if (x < rect.left() + 4 || y < rect.top() + 2) QVERIFY2(grey > 200, "ink outside the text");
        darkest = std::min(darkest, grey);
      }
    QVERIFY(darkest < 60);
  }

  // A face without all the letters of a script would have words drawn from
  // two fonts, their letters unjoined; Han and kana are drawn one by one.
  void aFaceWithPartOfTheLettersGetsAFaceWithAllInFront_data() {
    // Each row gives a text and whether a face different from DejaVu Sans is expected in front of
    // it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("frontFace");
    QTest::newRow("Latin letters the face has") << QStringLiteral("Wählen Sie É") << false;
    QTest::newRow("Japanese, none in the face") << QStringLiteral("画像を選択") << false;
    QTest::newRow("Urdu: heh goal and yeh barree missing")
        << QStringLiteral("مکمل ہونے پر کمپیوٹر بند کر دیں") << true;
    QTest::newRow("Arabic letters the face has") << QStringLiteral("حالت") << false;
    QTest::newRow("Hindi, none in the face") << QStringLiteral("स्थिति") << true;
    QTest::newRow("ASCII only") << QStringLiteral("Status: 100%") << false;
  }
  void aFaceWithPartOfTheLettersGetsAFaceWithAllInFront() {
    QFETCH(QString, text);
    QFETCH(bool, frontFace);
    const QString dejaVu = QStringLiteral("DejaVu Sans");
    // Collects the text's code points above ASCII; "Status: 100%" gives none, so no face is asked
    // for.
    const std::vector<char32_t> letters = LettersBeyondAscii({text.toStdString()});
    // A non-empty result means a front face was chosen from the system's families; an empty result
    // means none is needed.
    const QString face = FaceForLetters(dejaVu, letters, QFontDatabase::families());
    QCOMPARE(!face.isEmpty(), frontFace);
    if (!frontFace) return;
    QFont font(face);
    // NoFontMerging makes supportsCharacter check this face alone, not the fallback fonts Qt would
    // merge in.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    for (const char32_t c : letters) QVERIFY(raw.supportsCharacter(static_cast<uint>(c)));
    // This holds only where a Noto Sans family covering these letters is installed.
    QVERIFY2(face.startsWith(QLatin1String("Noto Sans")), qPrintable(face));
  }

  void urduIsDrawnWithAFaceThatHasAllItsLetters() {
    TWindowRig rig;
    // The window's base face is fixed to DejaVu Sans, so the font's family list shows exactly what
    // the load added.
    rig.fonts = TFontChoice{QStringLiteral("DejaVu Sans"), false};
    TfrmMain& form = rig.Start();
    QVERIFY(rig.ChooseLanguage("URDU"));
    // After URDU the window font has two families, with DejaVu Sans last and a front face ahead of
    // it. After GERMAN, the front face is gone again.
    const QStringList families = form.font().families();
    QCOMPARE(families.size(), 2);
    QCOMPARE(families.last(), QStringLiteral("DejaVu Sans"));
    QVERIFY(rig.ChooseLanguage("GERMAN"));
    QCOMPARE(form.font().families(), QStringList{QStringLiteral("DejaVu Sans")});
  }

  void aLoadPutsTheTableOnTheControls() {
    TFakeLanguages languages;
    TWindowRig rig;
    rig.languages = &languages.resources;
    // The stored id is lowercase; the load still finds GERMAN and writes it back in uppercase, as
    // the next check shows.
    test::WriteFile(rig.settingsPath, "[main]\r\nLanguage=german\r\n");
    TfrmMain& form = rig.Start();
    QCOMPARE(test::PickerLanguage(form), std::string("GERMAN"));
    QVERIFY(SettingsHold(rig, "Language=GERMAN"));
    QCOMPARE(rig.Control<QComboBox>("cbb1")->currentText(), QStringLiteral("Deutsch"));

    // Each "#13#" in the table appears as a newline in the label, the check box and the tooltip.
    QCOMPARE(rig.LabelText("Label9"),
             QStringLiteral("Wählen Sie das Laufwerk,\nauf dem die Bilder verloren gingen:"));
    QCOMPARE(rig.Control<TWrapCheckBox>("chkShutdown")->text(),
             QStringLiteral("Computer ausschalten,\nwenn fertig"));
    QCOMPARE(rig.Control("chkShutdown")->toolTip(),
             QStringLiteral("Schaltet den PC aus,\nwenn alles fertig ist"));
    QCOMPARE(rig.StartButton()->text(), QStringLiteral("Wiederherstellung starten"));
    QCOMPARE(rig.StartButton()->toolTip(), QStringLiteral("Startet die Wiederherstellung"));
    auto* pages = rig.Control<QTabWidget>("PageControl1");
    QCOMPARE(pages->tabText(0), QStringLiteral("Wiederherstellen"));
    // No entry, or a key without "=": the design's text stays.
    QCOMPARE(pages->tabText(1), QStringLiteral("Settings"));
    // Label6's line in the table has no "=", so the label keeps its design text.
    QCOMPARE(rig.LabelText("Label6"), QStringLiteral("Pictures restored:"));
    auto* sort = rig.Control<TRadioGroup>("grpSort");
    QCOMPARE(sort->title(), QStringLiteral("Bilder in Ordner sortieren:"));
    QCOMPARE(sort->items(),
             (QStringList{"Nicht sortieren", "Nach Tag", "Nach Monat", "Nach Jahr"}));

    QCOMPARE(form.font().pixelSize(), 16);
    const QFontMetrics metrics(form.font());
    // The start button is sized to its caption: the caption's advance in the window font plus 40
    // px.
    QCOMPARE(rig.StartButton()->width(),
             metrics.horizontalAdvance(QStringLiteral("Wiederherstellung starten")) + 40);
    // A load clears the bar (the update check of the start may have written
    // to it since the first one).
    auto* bar = rig.Control<TStatusBar>("sbMain");
    // Text is put on the bar, then the language already shown is loaded again.
    bar->setPanelText(QStringLiteral("shown before the load"));
    QVERIFY(rig.ChooseLanguage("GERMAN"));
    QCOMPARE(bar->panelText(), QString());
    // The remaining time has the room of the widest status text.
    const int widest =
        metrics.horizontalAdvance(QStringLiteral(" Die Wiederherstellung wird jetzt abgebrochen "));
    QCOMPARE(rig.Control("lblElapsedTime")->width(), widest);
    QCOMPARE(rig.Control("lblRestoredCount")->width(), 100);
  }

  // The German table's lblStatus value is empty. Loading it clears an earlier status both from the
  // label and from the bar.
  void emptyStatusCaptionClearsTheStatusLine() {
    TFakeLanguages languages;
    TWindowRig rig;
    rig.languages = &languages.resources;
    TfrmMain& form = rig.Start();
    // A status is shown first, so the empty result after the load is the load's doing.
    form.ShowRecoveryStatus("Recovery completed");
    QVERIFY(rig.ChooseLanguage("GERMAN"));
    QCOMPARE(rig.LabelText("lblStatus"), QString());
    QCOMPARE(rig.Control<TStatusBar>("sbMain")->panelText(), QString());
  }

  void aChoiceIsStoredAndLoadedOnlyWhenTheUserMakesIt() {
    TFakeLanguages languages;
    TWindowRig rig;
    rig.languages = &languages.resources;
    TfrmMain& form = rig.Start();
    auto* picker = rig.Control<QComboBox>("cbb1");
    // The program's own selection changes nothing: nothing is loaded or
    // stored.
    picker->setCurrentIndex(1);
    // setCurrentIndex emits no activated signal. The caption is still the English table's, and the
    // settings still hold the ENGLISH stored at start.
    QCOMPARE(rig.StartButton()->text(), QStringLiteral("Doro za Davuredu"));
    QCOMPARE(rig.Control<QTabWidget>("PageControl1")->tabText(0), QStringLiteral("Recovery"));
    QVERIFY(SettingsHold(rig, "Language=ENGLISH"));

    // ChooseLanguage also emits activated, as the user's choice does. That signal triggers the
    // load and the store.
    QVERIFY(rig.ChooseLanguage("GERMAN"));
    QCOMPARE(test::PickerLanguage(form), std::string("GERMAN"));
    QVERIFY(SettingsHold(rig, "Language=GERMAN"));
    QCOMPARE(rig.StartButton()->text(), QStringLiteral("Wiederherstellung starten"));

    // The language shown, chosen again, is loaded again.
    form.ShowStatus("Recovering...");
    // The same language chosen again clears the "Recovering..." status, which proves a reload
    // happened.
    QVERIFY(rig.ChooseLanguage("GERMAN"));
    QCOMPARE(rig.Control<TStatusBar>("sbMain")->panelText(), QString());
    QCOMPARE(test::PickerLanguage(form), std::string("GERMAN"));
  }

  void aSwitchKeepsTheSelectedSortItem() {
    TFakeLanguages languages;
    TWindowRig rig;
    rig.languages = &languages.resources;
    rig.Start();
    auto* sort = rig.Control<TRadioGroup>("grpSort");
    // Setting the index stores grpSort=2 in the settings right away.
    sort->setItemIndex(2);
    QVERIFY(SettingsHold(rig, "grpSort=2"));
    // A language switch must relabel the items without emitting item clicks or changing the stored
    // index.
    QSignalSpy clicks(sort, &TRadioGroup::itemClicked);
    QVERIFY(rig.ChooseLanguage("GERMAN"));
    QCOMPARE(sort->itemIndex(), 2);
    QVERIFY(sort->button(2)->isChecked());
    QCOMPARE(sort->button(2)->text(), QStringLiteral("Nach Monat"));
    QCOMPARE(clicks.count(), 0);
    QVERIFY(SettingsHold(rig, "grpSort=2"));
  }

  void aTableWithTwoSortItemsSelectsTheLastAndStoresIt() {
    TFakeLanguages languages;
    TWindowRig rig;
    rig.languages = &languages.resources;
    rig.Start();
    auto* sort = rig.Control<TRadioGroup>("grpSort");
    sort->setItemIndex(2);
    // The stored index 2 is past SWEDISH's two items. The selection moves to the last item (index
    // 1), and that index is stored.
    QVERIFY(rig.ChooseLanguage("SWEDISH"));
    // The fourth item stands after a gap and is not read.
    QCOMPARE(sort->items(), (QStringList{"Sortera inte", "Efter dag"}));
    QCOMPARE(sort->itemIndex(), 1);
    QVERIFY(sort->button(1)->isChecked());
    QVERIFY(SettingsHold(rig, "grpSort=1"));
    // Back to four items: the selection stays where it is.
    QVERIFY(rig.ChooseLanguage("GERMAN"));
    QCOMPARE(sort->count(), 4);
    QCOMPARE(sort->itemIndex(), 1);
  }

  void aSwitchDuringAScanKeepsTheCancelCaption() {
    TFakeLanguages languages;
    TWindowRig rig;
    rig.languages = &languages.resources;
    rig.Start();
    // Reads stop at 4 * kBlock, and 10 s pass on the window clock. Four pictures lie before that
    // offset (two in block 0, one across blocks 1 to 2, one in block 3), so the count label reads
    // "4 ".
    QVERIFY(rig.RunUntilPausedAt(4 * kBlock, std::chrono::seconds(10), QStringLiteral("4 ")));
    // While a scan runs, the start button shows the strings entry for Cancel.
    QCOMPARE(rig.StartButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(rig.ChooseLanguage("GERMAN"));
    QCOMPARE(rig.StartButton()->text(), QStringLiteral("Abbrechen"));
    // Only the caption changed: the button still cancels.
    QCOMPARE(test::RunsOf(*rig.form).StartButtonRole(), TStartButtonRole::Cancel);
    // The gate lets the reads go, and the scan runs to its end.
    rig.gate.Release();
    QVERIFY(rig.WaitForEnd());
    QCOMPARE(rig.StartButton()->text(), QStringLiteral("Wiederherstellung starten"));
  }

  // LANG is set to a German locale and no settings file exists, so the first start picks GERMAN.
  // It writes that as the first entry under [main].
  void firstStartOnAGermanSystemStoresGerman() {
    TWindowRig rig;
    rig.locale.lang = "de_DE.UTF-8";
    TfrmMain& form = rig.Start();
    QCOMPARE(test::PickerLanguage(form), std::string("GERMAN"));
    QVERIFY(ReadBytes(rig.settingsPath).starts_with("[main]\r\nLanguage=GERMAN\r\n"));
  }

  void toolkitTextsFollowTheLanguage() {
    TWindowRig rig;
    TfrmMain& form = rig.Start();
    // Asks Qt's installed translators each time it is called, so each call shows the translation
    // in force at that moment.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    QVERIFY(rig.ChooseLanguage("GERMAN"));
    // The installed toolkit translator is found as a child of the window, and its file is the
    // German one.
    QVERIFY2(test::ToolkitTranslationFile(form).endsWith(QStringLiteral("/qtbase_de.qm")),
             qPrintable(test::ToolkitTranslationFile(form)));
    QCOMPARE(cancel(), QStringLiteral("Abbrechen"));
    // The system has none for Urdu: the German one goes, none comes.
    QVERIFY(rig.ChooseLanguage("URDU"));
    QCOMPARE(test::ToolkitTranslationFile(form), QString());
    QCOMPARE(cancel(), QStringLiteral("Cancel"));
    QVERIFY(rig.ChooseLanguage("JAPANESE"));
    QVERIFY(test::ToolkitTranslationFile(form).endsWith(QStringLiteral("/qtbase_ja.qm")));
    // Only checks that the Japanese translation replaced the English text, without fixing the
    // exact wording.
    QVERIFY(cancel() != QStringLiteral("Cancel"));
    // Destroying the window removes its translator, so the toolkit text falls back to English.
    rig.form.reset();
    QCOMPARE(cancel(), QStringLiteral("Cancel"));
  }

  // What the window shows after a load, written back in the tables' own
  // form, "#13#" included.
  void theDumpHoldsTheCaptionsAndHintsShown() {
    TFakeLanguages languages;
    TWindowRig rig;
    rig.languages = &languages.resources;
    rig.Start();
    QVERIFY(rig.ChooseLanguage("GERMAN"));
    // The dump goes into a fresh folder, which is queued as the answer to the folder question.
    const std::string folder = rig.folder / "dumps";
    rig.ui.folderAnswers.push_back(QString::fromStdString(folder));
    std::filesystem::create_directory(folder);
    rig.Control<QPushButton>("btn2")->click();
    // Exactly one folder question is asked for the dump.
    QCOMPARE(rig.ui.folderTitles.size(), size_t{1});
    std::string expected = kExpectedDump;
    const std::string version = "lblVersion=Version";
    // The version line in the dump carries the file version after "Version ". The expected text is
    // patched to match, so the test does not depend on the build's version.
    expected.replace(expected.find(version), version.size(),
                     version + " " + ReadFileVersionInformation("").FileVersion);
    // Compared as QString, so a mismatch prints readable text.
    QCOMPARE(QString::fromStdString(ReadBytes(folder + "/dump.ini")),
             QString::fromStdString(expected));
  }

  void aDumpCancelledWritesNothing() {
    TWindowRig rig;
    rig.Start();
    // No folder answer is queued. The test expects one folder question and no message box.
    rig.Control<QPushButton>("btn2")->click();
    QCOMPARE(rig.ui.folderTitles.size(), size_t{1});
    QVERIFY(rig.ui.boxes.empty());
  }
};

}  // namespace bw

// QTEST_MAIN supplies main() and runs every private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(bw::TWindowLanguageTest)
#include "window_language_test.moc"
