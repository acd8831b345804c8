// Every offered table the program ships, loaded into the real window at the
// design's 16 px font (DejaVu Sans, with the Noto fonts where it has no
// glyph): each text has to fit the room of its control, and each character
// has to be in some installed font.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <set>
#include <span>

#include "common/utf8.h"
#include "i18n/language_list.h"
#include "i18n/language_table.h"
#include "i18n/status_texts.h"
#include "i18n/translate.h"
#include "ui/font_choice.h"
#include "ui/radio_group.h"
#include "ui/window_rig.h"
#include "ui/wrap_check_box.h"

namespace bw {

using test::TWindowRig;

namespace {

// One pinned family makes text widths the same on every machine; initTestCase stops the run when
// it is missing.
constexpr char kPinnedFace[] = "DejaVu Sans";

// The design's room for each text.
constexpr int kLabel9Width = 693;
constexpr int kTaglineWidth = 490;
constexpr int kStartButtonWidth = 330;
constexpr int kResultsWidth = 591;
constexpr int kStatusBarTextWidth = 615;
// Not a control's width but the least room Measure gives the result values: a status text narrower
// than 100 px still counts as 100.
constexpr int kResultValueWidth = 100;

// Gathers one message per overrun for a single language id; nothing fails until the caller checks
// Failures.
class TBudgets {
 public:
  explicit TBudgets(std::string id) : id_(std::move(id)) {}

  // A text that takes `width` where `budget` is all there is.
  void Check(const char* key, const QString& text, int width, int budget, const char* unit = "px") {
    if (width <= budget) return;
    // QString::arg fills the lowest free placeholders, so a width of 331 against 330 reads "331 px
    // over a budget of 330 px"; a width equal to the budget passes.
    failures_ << QStringLiteral("%1 %2 \"%3\": %4 %6 over a budget of %5 %6")
                     .arg(QString::fromStdString(id_), QLatin1String(key), text)
                     .arg(width)
                     .arg(budget)
                     .arg(QLatin1String(unit));
  }
  const QStringList& Failures() const { return failures_; }

 private:
  std::string id_;
  QStringList failures_;
};

// Looks the English key up in whatever table is loaded at the moment of the call.
QString Tr(std::string_view english) { return QString::fromStdString(Translate(english)); }

// Lines a wrapped label takes at the width it has, counted in lines of its
// own text (a line of CJK or Urdu text is taller than a line of Latin text).
int WrappedLines(const QLabel& label, int width) {
  // A hidden helper label with the same font and the text on one line, asked for its height at
  // 100000 px, gives the height of one line of this text; max keeps it at least 1 so the division
  // is never by zero.
  QLabel oneLine;
  oneLine.setFont(label.font());
  oneLine.setWordWrap(true);
  oneLine.setText(label.text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
  const int lineHeight = std::max(1, oneLine.heightForWidth(100000));
  // Rounded to the nearest line: at a line height of 20, a height of 41 gives (41 + 10) / 20 = 2.
  return (label.heightForWidth(width) + lineHeight / 2) / lineHeight;
}

}  // namespace

class TWindowFitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QFontDatabase::families().contains(QLatin1String(kPinnedFace)),
             "DejaVu Sans is not installed (fonts-dejavu-core)");
  }

  void everyOfferedTableFitsItsControls() {
    TWindowRig rig;
    // The font is set before Start builds the window, so every control is sized with the pinned
    // face.
    rig.fonts = TFontChoice{QString::fromLatin1(kPinnedFace), false};
    TfrmMain& form = rig.Start();
    // Shown, so that every control has its real size.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QStringList failures;
    const std::vector<std::string> ids = test::OfferedLanguages(form);
    QVERIFY(!ids.empty());
    // Overruns of all languages are collected and reported together, so one bad table does not
    // hide the others.
    for (const std::string& id : ids) {
      QVERIFY(rig.ChooseLanguage(id));
      // Loaded: no box said that the table could not be.
      QVERIFY2(rig.ui.boxes.empty(), id.c_str());
      // The picker has to show the id just chosen.
      QCOMPARE(test::PickerLanguage(form), id);
      failures << Measure(rig, id);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(QLatin1Char('\n') + failures.join(QLatin1Char('\n'))));
  }

  // Qt draws a box with a real glyph number when no font has a character, so
  // what counts is each font's character map.
  void everyCharacterOfEveryTableIsInAnInstalledFont() {
    std::set<char32_t> characters;
    const ILanguageResources& shipped = EmbeddedLanguageResources();
    for (const std::string& id : ReadLanguageIds(shipped)) {
      const auto bytes = shipped.Find(id);
      if (!bytes) continue;
      for (const TTableSection& section : ReadLanguageTable(*bytes).sections)
        for (const std::string& line : section.lines)
          for (size_t pos = 0; pos < line.size();) {
            const char32_t c = NextCodePoint(line, pos);
            // Marks that steer the text but are never drawn.
            if (QChar::category(c) != QChar::Other_Format) characters.insert(c);
          }
    }
    std::vector<QRawFont> fonts;
    for (const QString& family : QFontDatabase::families()) {
      QFont font(family);
      font.setPixelSize(16);
      // Without merging, a raw font reports only its own character map, not what a fallback family
      // would supply.
      font.setStyleStrategy(QFont::NoFontMerging);
      const QRawFont raw = QRawFont::fromFont(font);
      if (raw.isValid()) fonts.push_back(raw);
    }
    QStringList missing;
    for (const char32_t c : characters) {
      const bool covered = std::any_of(fonts.begin(), fonts.end(), [c](const QRawFont& font) {
        return font.supportsCharacter(static_cast<uint>(c));
      });
      // Written as at least four lowercase hex digits and the character, e.g. 0xE9 becomes "U+00e9
      // é".
      if (!covered)
        missing << QStringLiteral("U+%1 %2")
                       .arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'))
                       .arg(QString::fromUcs4(&c, 1));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no installed font has: ") +
                                           missing.join(QStringLiteral(", "))));
  }

 private:
  static QStringList Measure(TWindowRig& rig, const std::string& id) {
    TBudgets budgets(id);
    const auto oneLine = [&budgets](const char* key, QWidget* control, const QString& text,
                                    int budget) {
      budgets.Check(key, text, control->sizeHint().width(), budget);
    };

    auto* label9 = rig.Control<QLabel>("Label9");
    // Label9 may wrap to at most two lines at the design width.
    budgets.Check("Label9", label9->text(), WrappedLines(*label9, kLabel9Width), 2, "lines");
    auto* shutdown = rig.Control<TWrapCheckBox>("chkShutdown");
    auto* shutdownText = shutdown->findChild<QLabel*>();
    // The check box's wrapped text lives in a child label, measured at that label's current width.
    budgets.Check("chkShutdown", shutdown->text(),
                  WrappedLines(*shutdownText, shutdownText->width()), 2, "lines");
    auto* tagline = rig.Control<QLabel>("Label13");
    oneLine("Label13", tagline, tagline->text(), kTaglineWidth);

    for (const char* name : {"chkCam", "chkApp"}) {
      auto* box = rig.Control<QCheckBox>(name);
      // Each box's preferred width has to fit the width the layout gave it.
      oneLine(name, box, box->text(), box->width());
    }
    auto* sort = rig.Control<TRadioGroup>("grpSort");
    for (int item = 0; item < sort->count(); ++item) {
      const std::string key = "grpSort_items_" + std::to_string(item + 1);
      oneLine(key.c_str(), sort->button(item), sort->button(item)->text(),
              sort->button(item)->width());
    }
    for (const char* name : {"GroupBox1", "grpSort"}) {
      auto* group = rig.Control<QGroupBox>(name);
      // The title's advance plus 16 px has to fit the group's width.
      budgets.Check(name, group->title(),
                    group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width());
    }
    auto* pages = rig.Control<QTabWidget>("PageControl1");
    // The three tab texts are joined only for the message; what is measured is the tab bar's
    // preferred width against the page control's.
    budgets.Check("TabSheet1/2/5",
                  pages->tabText(0) + QStringLiteral(" | ") + pages->tabText(1) +
                      QStringLiteral(" | ") + pages->tabText(2),
                  pages->tabBar()->sizeHint().width(), pages->width());

    const QFontMetrics metrics(rig.form->font());
    for (const char* english : {"Doro za Davuredu", "Cancel"}) {
      const QString text = Tr(english);
      // Each caption plus 40 px is checked twice: against the design's 330 px and against the
      // button's width as laid out.
      budgets.Check(english, text, metrics.horizontalAdvance(text) + 40, kStartButtonWidth);
      budgets.Check(english, text, metrics.horizontalAdvance(text) + 40,
                    rig.StartButton()->width());
    }

    int names = 0;
    for (const char* name : {"Label5", "Label3", "Label6"})
      names = std::max(names, rig.Control(name)->sizeHint().width());
    // The results row needs the widest of the three name labels next to the widest status text,
    // padded by a space on both sides; e.g. names of 200 px and a status of 420 px make 620, over
    // 591.
    int values = kResultValueWidth;
    // Stays empty when no status text is wider than 100 px.
    QString widest;
    for (const std::string_view english : kRunStatusTexts) {
      const QString spaced = QLatin1Char(' ') + Tr(english) + QLatin1Char(' ');
      if (metrics.horizontalAdvance(spaced) > values) {
        values = metrics.horizontalAdvance(spaced);
        widest = spaced;
      }
    }
    budgets.Check("Label5/Label3/Label6 + status", widest, names + values, kResultsWidth);
    // The estimating text must fit the elapsed-time label on one line.
    budgets.Check("Estimating...", Tr(kEstimatingText),
                  metrics.horizontalAdvance(Tr(kEstimatingText)),
                  rig.Control("lblElapsedTime")->width());
    using TTexts = std::span<const std::string_view>;
    // Every run status and status-bar-only text must fit the status bar's 615 px on one line.
    for (const TTexts texts : {TTexts(kRunStatusTexts), TTexts(kStatusBarOnlyTexts)})
      for (const std::string_view english : texts)
        budgets.Check(std::string(english).c_str(), Tr(english),
                      metrics.horizontalAdvance(Tr(english)), kStatusBarTextWidth);
    return budgets.Failures();
  }
};

}  // namespace bw

QTEST_MAIN(bw::TWindowFitTest)
#include "window_fit_test.moc"
