/*
 * Builds and runs the main window. The constructor places every control at fixed design positions,
 * fills in any system services not injected, and creates the run controller. FormCreate must be
 * called next: it opens the settings file, loads the language list and the language, starts the
 * drive listing and the update check, and restores the saved options. A language load translates
 * every named control, then refits fonts, labels, the start button, the result columns and the
 * settings page. Closing, quitting and destruction all go through ShutDownWorkers.
 */
#include "ui/main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "i18n/caption_dump.h"
#include "i18n/language_list.h"
#include "i18n/language_loader.h"
#include "i18n/status_texts.h"
#include "i18n/system_language.h"
#include "i18n/translate.h"
#include "platform/drive_table.h"
#include "platform/posix_system_queries.h"
#include "platform/system_volume_opener.h"
#include "settings/language_setting.h"
#include "settings/option_store.h"
#include "settings/replace_file.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "ui/artwork.h"
#include "ui/control_text.h"
#include "ui/controls.h"
#include "ui/design_colours.h"
#include "ui/language_picker.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "ui/run_controller.h"
#include "ui/script_face.h"
#include "ui/startup_thread.h"
#include "ui/status_bar.h"
#include "ui/toolkit_translation.h"
#include "ui/translate_controls.h"
#include "ui/ui_service.h"
#include "ui/web_addresses.h"
#include "ui/wrap_check_box.h"
#include "version/file_version_information.h"

namespace bw {

namespace {

// The window's fixed client size. The header, the separator lines and the status bar span its full
// width.
constexpr int kClientWidth = 719;
constexpr int kClientHeight = 418;
constexpr int kHeaderHeight = 46;
constexpr int kTitlePixels = 20;
constexpr int kTaglinePixels = 12;
constexpr int kAboutPixels = 15;
constexpr int kResultLineHeight = 18;
constexpr int kResultValueWidth = 100;
constexpr int kStatusMinWidth = 88;
constexpr int kResultLineSpacing = 4;
// How many drive items the drop-down list shows before it scrolls.
constexpr int kDroppedDriveItems = 20;
constexpr char kCaption[] = "Important notice.";
// English key of the start button's caption. It is translated through the strings table like every
// other English text here, and it is also the button's text before any language loads.
constexpr char kStartPhrase[] = "Doro za Davuredu";
// Room on the start button beside its caption.
constexpr int kStartButtonMargin = 40;
// The names check box of the Settings page: under the origin group, as far
// in as the group's own check boxes, as high as they are for one line.
constexpr int kNamesBoxLeft = 13;
constexpr int kNamesBoxTop = 127;
constexpr int kNamesBoxWidth = 680;
constexpr int kOneLineBoxHeight = 25;
constexpr int kNamesBoxGap = 4;

QString Tr(const std::string& englishText) {
  return QString::fromStdString(Translate(englishText));
}

// A font that only sets its pixel size (and boldness): the face comes from
// the window.
QFont SizedFont(int pixels, bool bold = false) {
  QFont font;
  font.setPixelSize(pixels);
  if (bold) font.setBold(true);
  return font;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  // Only WindowText changes; the widget keeps its inherited background and other palette roles.
  QPalette colours = widget->palette();
  colours.setColor(QPalette::WindowText, colour);
  widget->setPalette(colours);
}

std::string ProgramFileVersion() {
  try {
    // A missing version file gives an empty version; any other exception propagates to the caller.
    return ReadFileVersionInformation("").FileVersion;
  } catch (const EFileDoesNotExist&) {
    return {};
  }
}

QLabel* NewAutoSizeLabel(const char* name, const QString& text, QWidget* parent, int left,
                         int top) {
  // The label is created, moved, and then sized to its text once; each later SetCaption resizes it
  // again.
  auto* label = NewControl<QLabel>(name, text, parent);
  label->move(left, top);
  MakeAutoSize(label);
  return label;
}

}  // namespace

TfrmMain::TfrmMain(IUiService& ui, QWidget* parent) : TfrmMain(TWindowServices{ui}, parent) {}

// The window gets a title bar with system menu, minimise and close but no maximise button;
// setFixedSize below keeps it from being resized.
TfrmMain::TfrmMain(TWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      services_(std::move(services)),
      ui_(services_.ui) {
  // Any service left unset is filled with this machine's implementation, owned by the window.
  // Injected services are only referenced, so they must outlive the window.
  if (!services_.volumes) {
    ownVolumes_ = std::make_unique<TSystemVolumeOpener>();
    services_.volumes = ownVolumes_.get();
  }
  if (!services_.system) {
    ownSystem_ = std::make_unique<TPosixSystemQueries>();
    services_.system = ownSystem_.get();
  }
  if (!services_.listLogicalDrives) services_.listLogicalDrives = [] { return DiscoverDrives(); };
  // Created before any control exists; it is loaded with a language only at the end of
  // readLanguage.
  toolkitTranslation_ = std::make_unique<TToolkitTranslation>(services_.toolkitTranslations, this);

  MarkAsControl(this, "frmMain");
  setWindowTitle(QStringLiteral("Brindlewick"));
  setFixedSize(kClientWidth, kClientHeight);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kWindowColour);
  setPalette(colours);
  setAutoFillBackground(true);

  // Order matters: the pages need PageControl1, and ApplyFonts and SetTabOrder below use controls
  // made by the Build methods (cbb1, grpSort, chkNames).
  BuildHeader();
  PageControl1 = NewControl<QTabWidget>("PageControl1", this);
  PageControl1->setGeometry(4, 49, 712, 344);
  PageControl1->tabBar()->setAttribute(Qt::WA_Hover);
  // Pages are made without a parent; addTab reparents them into the tab widget's stack, which
  // PageOwner in control_text relies on.
  auto* TabSheet1 = NewControl<QWidget>("TabSheet1");
  auto* TabSheet2 = NewControl<QWidget>("TabSheet2");
  auto* TabSheet5 = NewControl<QWidget>("TabSheet5");
  PageControl1->addTab(TabSheet1, QStringLiteral("Recover"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Settings"));
  PageControl1->addTab(TabSheet5, QStringLiteral("About"));
  BuildRecoverPage(TabSheet1);
  BuildSettingsPage(TabSheet2);
  BuildAboutPage(TabSheet5);
  PageControl1->setCurrentIndex(0);
  BuildStatusBar();

  // Hidden from the start; its clicked signal runs the caption dump through btn2Click.
  btn2 = NewControl<QPushButton>("btn2", QStringLiteral("btn2"), this);
  btn2->hide();

  // An injected font choice takes precedence over the faces installed on this machine.
  ApplyFonts(services_.fonts ? *services_.fonts : WindowFontOfThisSystem());
  SetTabOrder();

  // The run controller is made last, after every control exists and the services are resolved;
  // ConnectEvents then wires up the clicks that call into it.
  TRunServices runs(ui_, synchronizer_, Volumes(), System());
  runs.dialogParent = this;
  runs.blockSize = services_.blockSize;
  runs.outputOwner = OutputOwner();
  runs_ = std::make_unique<TRunController>(*this, runs, this);
  ConnectEvents();
}

TfrmMain::~TfrmMain() {
  // Set first, so that a settings failure during the final save prints to stderr instead of
  // opening a box.
  destroying_ = true;
  ShutDownWorkers();
  // Joined here at the latest.
  startupThread_.reset();
  // Joined again because ShutDownWorkers skips its joins when called inside a synchronised call.
  // updater_ is freed after this while runs_ still exists, since the updater was made with a
  // reference to it.
  runs_->Join();
  updater_.reset();
  // FormDestroy: the settings are written once more and freed.
  if (settingsIni_) settingsIni_->Save();
  options_.reset();
  settingsIni_.reset();
}

IVolumeOpener& TfrmMain::Volumes() { return *services_.volumes; }

ISystemQueries& TfrmMain::System() { return *services_.system; }

std::optional<TFileOwner> TfrmMain::OutputOwner() const {
  // No owner is passed on unless the program was started for another user.
  if (!services_.runFor) return std::nullopt;
  return services_.runFor->owner;
}

void TfrmMain::FormCreate() {
  // Set before anything loads, so a language id is known even if readLanguage fails or returns
  // early.
  currentLanguage_ = std::string(kDefaultLanguage);
  std::string path = services_.settingsPath;
  // An explicit settings path wins. Otherwise the path is derived from the executable's folder
  // and, when running for another user, that user's home.
  if (path.empty())
    path = SettingsPathFor(ExecutableFolder(), services_.runFor ? services_.runFor->home : "");
  settingsIni_ = std::make_unique<TSettingsFile>(
      path, [this](const std::string& message) { ReportSettingsFailure(message); }, OutputOwner());
  options_ = std::make_unique<TOptionStore>(*settingsIni_);

  // While the tag is -1, cbb1Select ignores selections, so filling the picker and reading the
  // language cannot start a second load.
  pickerTag_ = -1;
  LoadLanguageList();
  readLanguage();
  pickerTag_ = 0;

  // The drive list arrives later through the synchronizer; the update check and the option loads
  // below do not wait for it.
  StartupThreadStart();

  // DoUpdate reads fileVersion_, so the version is set first.
  fileVersion_ = services_.fileVersion ? *services_.fileVersion : ProgramFileVersion();
  DoUpdate();
  SetVersionText(QString::fromStdString(fileVersion_));

  // Loaded after ConnectEvents ran in the constructor, so a changed box's toggled signal saves the
  // same value straight back.
  LoadOption(chkCam);
  LoadOption(chkApp);
  LoadOption(grpSort);
  LoadOption(chkNames);
}

void TfrmMain::ReportSettingsFailure(const std::string& message) {
  // While the window goes away no box can be shown any more.
  if (destroying_ || closing_) {
    std::fprintf(stderr, "brindlewick: %s\n", message.c_str());
    return;
  }
  ui_.ShowNoticeBox(this, Tr(kCaption), QString::fromStdString(message), {});
}

const ILanguageResources& TfrmMain::Languages() const {
  // Injected resources win; otherwise the language tables embedded in the program are used.
  return services_.languages ? *services_.languages : EmbeddedLanguageResources();
}

void TfrmMain::LoadLanguageList() {
  // Each picker item's text is the language's name and its data is the id. Item i matches
  // languageIds_[i], which is how readLanguage uses choiceIndex.
  languageIds_ = bw::LoadLanguageList(Languages());
  cbb1->clear();
  // Each item keeps its language's id, as the drive list keeps each drive.
  for (const TLanguageChoice& choice : languageIds_)
    cbb1->addItem(QString::fromStdString(choice.name), QString::fromStdString(choice.id));
}

void TfrmMain::cbb1Select(int index) {
  // Ignored while the list is being filled (tag -1) or before the settings file exists; an item
  // without an id changes nothing.
  if (pickerTag_ == -1 || !settingsIni_) return;
  const QString id = cbb1->itemData(index).toString();
  if (id.isEmpty()) return;
  // Saved first, because readLanguage reads the language from the settings file, not from the
  // picker.
  SaveLanguageSetting(*settingsIni_, id.toStdString());
  readLanguage();
}

void TfrmMain::readLanguage() {
  if (!settingsIni_) return;
  // An injected locale wins over the process's environment.
  const TLocaleEnvironment locale = services_.locale.value_or(ProcessLocaleEnvironment());
  TLoadedLanguage loaded;
  try {
    loaded = ChooseLanguage({"", LoadLanguageSetting(settingsIni_->Ini()), locale}, languageIds_,
                            Languages());
  } catch (const std::runtime_error& error) {
    // The window keeps the texts it shows.
    ui_.ShowMessageBox(this, Tr(kCaption), QString::fromStdString(error.what()), TBoxButtons::Ok,
                       TBoxIcon::Error);
    return;
  }
  currentLanguage_ = loaded.id;
  // An index outside the picker's items leaves its selection as it is.
  if (loaded.choiceIndex >= 0 && loaded.choiceIndex < cbb1->count())
    cbb1->setCurrentIndex(loaded.choiceIndex);
  // Writes back the language actually loaded, so the file names the language in use.
  SaveLanguageSetting(*settingsIni_, currentLanguage_);

  // The tables are replaced only after ChooseLanguage succeeded, so a failure above leaves every
  // text as it was.
  SetStringsTable(std::move(loaded.strings));
  captionsTable_ = std::move(loaded.captions);
  hintsTable_ = std::move(loaded.hints);
  // Each radio group that TranslateControls returns is saved again, keeping the stored index in
  // step with what the group shows.
  for (TRadioGroup* group : TranslateControls(this, captionsTable_, hintsTable_)) SaveOption(group);
  // The table's caption of the start button is the start phrase; while a
  // run can be cancelled the button says so in the new language.
  runs_->LanguageLoaded();
  // Set again after translation, because the order links the sort group's buttons by index.
  SetTabOrder();

  // Both kinds of table ("doScale" and "doNotScale") take the design's size.
  QFont windowFont = font();
  windowFont.setPixelSize(kWindowFontPixels);
  // Qt tries the families in order, so a face that covers the loaded texts' letters comes before
  // the chosen face.
  windowFont.setFamilies(WindowFamilies(captionsTable_, hintsTable_));
  setFont(windowFont);
  // These refits run after the font change, because every width they set depends on the new font
  // and texts.
  FitAutoSizeLabels(this);
  FitStartButton();
  FitResultColumns();
  FitSettingsPage();
  // The status bar's text is cleared after every language load.
  sbMain->setPanelText(QString());
  toolkitTranslation_->Load(currentLanguage_);
}

QStringList TfrmMain::WindowFamilies(const std::vector<std::string>& captions,
                                     const std::vector<std::string>& hints) const {
  std::vector<std::string> texts = captions;
  texts.insert(texts.end(), hints.begin(), hints.end());
  // Status and button texts are not in the captions tables but are shown later, so their letters
  // also decide the face.
  for (const std::string_view english : kRunStatusTexts) texts.push_back(Translate(english));
  for (const char* english : {kStartPhrase, "Cancel", "Estimating..."})
    texts.push_back(Translate(english));
  const QString face =
      FaceForLetters(uiFontName_, LettersBeyondAscii(texts), QFontDatabase::families());
  // An empty face means no extra face is needed, and the chosen face alone is kept.
  if (face.isEmpty()) return {uiFontName_};
  return {face, uiFontName_};
}

void TfrmMain::FitStartButton() {
  const QFontMetrics metrics(font());
  // Wide enough for the cancel caption too, so that no caption is ever cut.
  const int textWidth = std::max(metrics.horizontalAdvance(Tr(kStartPhrase)),
                                 metrics.horizontalAdvance(Tr("Cancel")));
  // Only the width changes. For example, texts of 80 and 95 pixels give 95 + 40 = 135 pixels.
  btnRecover->resize(textWidth + kStartButtonMargin, btnRecover->height());
}

void TfrmMain::FitResultColumns() {
  const QFontMetrics metrics(lblStatus->font());
  const auto spaced = [&metrics](std::string_view english) {
    // Each text is padded with a space on both sides, as ShowRecoveryStatus shows it in lblStatus.
    return metrics.horizontalAdvance(QLatin1Char(' ') + Tr(std::string(english)) +
                                     QLatin1Char(' '));
  };
  // Never narrower than the design's 100 pixels; a longer translated estimate or status widens it.
  int width = std::max(kResultValueWidth, spaced(kEstimatingText));
  for (const std::string_view text : kRunStatusTexts) width = std::max(width, spaced(text));
  // The count keeps the design's width: further right it would run under
  // the shutdown check box.
  lblElapsedTime->setFixedWidth(width);
  // Lay the columns out again now: a load during a run must not leave the
  // labels in the columns of the last language until the next layout pass.
  for (QWidget* column : pnl2->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (column->layout()) column->layout()->activate();
  pnl2->layout()->activate();
}

void TfrmMain::FitSettingsPage() {
  // A wrapped text makes the box taller than one line, and the sort group moves below it. For
  // example, a 40-pixel box at 127 puts the group's top at 127 + 40 + 4 = 171.
  const int height = std::max(kOneLineBoxHeight, chkNames->heightForText());
  chkNames->resize(chkNames->width(), height);
  grpSort->move(grpSort->x(), chkNames->y() + height + kNamesBoxGap);
}

// Dispatches on the control's kind; any other kind is left untouched. Nothing happens before
// FormCreate has made the option store.
void TfrmMain::LoadOption(QWidget* control) {
  if (!options_) return;
  const std::string name = control->objectName().toStdString();
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    box->setChecked(options_->LoadCheckBox(name));
  } else if (auto* wrapBox = qobject_cast<TWrapCheckBox*>(control)) {
    wrapBox->setChecked(options_->LoadCheckBox(name));
  } else if (auto* group = qobject_cast<TRadioGroup*>(control)) {
    group->setItemIndex(options_->LoadRadioGroup(name, group->count()));
  }
}

void TfrmMain::SaveOption(QWidget* control) {
  if (!options_) return;
  const std::string name = control->objectName().toStdString();
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    options_->SaveCheckBox(name, box->isChecked());
  } else if (auto* wrapBox = qobject_cast<TWrapCheckBox*>(control)) {
    options_->SaveCheckBox(name, wrapBox->isChecked());
  } else if (auto* group = qobject_cast<TRadioGroup*>(control)) {
    options_->SaveRadioGroup(name, group->itemIndex());
  }
}

void TfrmMain::StartupThreadStart() {
  // Only one listing thread at a time: a call while one exists does nothing.
  if (startupThread_) return;
  startupThread_ = std::make_unique<TStartupThread>(
      synchronizer_, services_.listLogicalDrives,
      [this](const std::vector<TDrive>& drives) { runs_->DrivesListed(drives); });
  startupThread_->SetOnFinished(
      [this] { synchronizer_.Post([this] { StartupThreadReturned(); }); });
  startupThread_->Start();
}

void TfrmMain::StartupThreadReturned() { startupThread_.reset(); }

void TfrmMain::DoUpdate() {
  // At most one updater per window, and only once the settings exist, because Start reads them.
  if (updater_ || !settingsIni_) return;
  TUpdateServices update = services_.update;
  // Unless a terminate handler is injected, the updater's terminate request stops the workers and
  // quits the application.
  if (!update.terminate) update.terminate = [this] { TerminateApp(); };
  updater_ =
      std::make_unique<TUpdateFrontEnd>(*this, *runs_, synchronizer_, std::move(update), this);
  updater_->Start(settingsIni_->Ini(), fileVersion_);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Workers are stopped before the window closes; the destructor later calls ShutDownWorkers once
  // more.
  ShutDownWorkers();
  QWidget::closeEvent(event);
}

void TfrmMain::TerminateApp() {
  ShutDownWorkers();
  QCoreApplication::quit();
}

void TfrmMain::ShutDownWorkers() {
  // From here on, settings failures are printed instead of shown in a box.
  closing_ = true;
  runs_->RequestStop();
  if (startupThread_) startupThread_->RequestStop();
  if (updater_) updater_->RequestStop();
  // Calls that wait, and later ones, return without touching the window;
  // a job waiting for its box is released by the box's closing.
  synchronizer_.Close();
  ui_.CloseBoxes();
  // Inside a synchronised call, the joins are left to the destructor: joining here would wait for
  // a worker whose call is still running on this thread.
  if (synchronizer_.InsideCall()) return;
  startupThread_.reset();
  runs_->Join();
  if (updater_) updater_->Join();
}

void TfrmMain::BuildHeader() {
  Panel1 = NewControl<TPanel>("Panel1", this);
  Panel1->setGeometry(0, 0, kClientWidth, kHeaderHeight);
  Panel1->setColour(kHeaderColour);

  imgAppIcon = NewControl<QLabel>("imgAppIcon", Panel1);
  imgAppIcon->setGeometry(8, 8, 32, 32);
  // The 32-pixel entry of the icon set serves as the header picture.
  imgAppIcon->setPixmap(AppIcon().pixmap(32, 32));

  Label1 = NewControl<QLabel>("Label1", QStringLiteral("Brindlewick"), Panel1);
  Label1->setGeometry(46, 0, 241, 26);
  Label1->setFont(SizedFont(kTitlePixels, true));
  SetTextColour(Label1, kHeaderTitleColour);

  Label13 = NewControl<QLabel>("Label13", QStringLiteral("Get lost pictures back."), Panel1);
  Label13->setGeometry(47, 24, 119, 16);
  Label13->setFont(SizedFont(kTaglinePixels));
  SetTextColour(Label13, kHeaderTaglineColour);
  // The design's size fits its text in the design's face only; a wider face
  // gets the room it needs.
  Label13->setMinimumSize(Label13->size());
  MakeAutoSize(Label13);

  // The language picker; its items come with the languages.
  cbb1 = NewControl<TLanguagePicker>("cbb1", Panel1);
  // At the header's right edge: 538 + 177 = 715 of the 719-pixel width.
  cbb1->setGeometry(538, 5, 177, 36);

  Panel7 = NewControl<TPanel>("Panel7", this);
  // Two one-pixel lines under the header, grey at y 46 and white at y 47; the tab widget starts at
  // y 49.
  Panel7->setGeometry(0, kHeaderHeight, kClientWidth, 1);
  Panel7->setColour(kGreyLineColour);
  Panel9 = NewControl<TPanel>("Panel9", this);
  Panel9->setGeometry(0, kHeaderHeight + 1, kClientWidth, 1);
  Panel9->setColour(kWhiteLineColour);
}

void TfrmMain::BuildRecoverPage(QWidget* page) {
  Label9 = NewControl<QLabel>(
      "Label9", QStringLiteral("Select the Drive where your Pictures where lost:"), page);
  Label9->setGeometry(3, 18, 693, 49);
  Label9->setWordWrap(true);
  // Left also for a right-to-left text: the window's layout stays left to right.
  Label9->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignBottom);

  cbbRecoverDrive = NewControl<QComboBox>("cbbRecoverDrive", page);
  cbbRecoverDrive->setGeometry(3, 71, 336, 30);
  cbbRecoverDrive->setMaxVisibleItems(kDroppedDriveItems);
  cbbRecoverDrive->setToolTip(QStringLiteral("Select a drive to recover"));

  btnRecover = NewControl<QPushButton>("btnRecover", QStringLiteral("Doro za Davuredu"), page);
  btnRecover->setGeometry(345, 70, 152, 37);
  btnRecover->setToolTip(QStringLiteral("Start recovery"));
  btnRecover->setDefault(true);
  // Disabled at first; ShowStartButton enables it.
  btnRecover->setEnabled(false);

  BuildResultLines(page);

  chkShutdown = NewControl<TWrapCheckBox>("chkShutdown",
                                          QStringLiteral("Turn off computer when finished"), page);
  chkShutdown->setGeometry(350, 113, 351, 47);
  chkShutdown->setToolTip(
      QStringLiteral("Turns off the PC when Brindlewick finished recovering your pictures..."));
  // The result lines' panel reaches under the check box; the box stays on
  // top so that it keeps its clicks.
  chkShutdown->raise();
}

// pnl2 holds two columns side by side, each as wide as its widest line: the
// names at the left, the values at the right, one line under the other.
void TfrmMain::BuildResultLines(QWidget* page) {
  pnl2 = NewControl<TPanel>("pnl2", page);
  // Hidden at the end of BuildResultLines until ShowResultLines shows it.
  pnl2->setGeometry(2, 131, 591, 97);
  auto* columns = new QHBoxLayout(pnl2);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);

  const auto newColumn = [this, columns](const char* name) {
    auto* column = NewControl<TPanel>(name, pnl2);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(kResultLineSpacing);
    columns->addWidget(column);
    return std::pair{column, lines};
  };
  const auto addLine = [](QVBoxLayout* lines, const char* name, const QString& text,
                          Qt::Alignment alignment) {
    auto* label = NewControl<QLabel>(name, text, lines->parentWidget());
    // Every line is 18 pixels high with 4 pixels between lines, so names and values line up row by
    // row across the two columns.
    label->setFixedHeight(kResultLineHeight);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // Placed at the column's left: a line of fixed width then doesn't hold
    // the column to its own width.
    lines->addWidget(label, 0, Qt::AlignLeft);
    return label;
  };

  auto [pnl4, names] = newColumn("pnl4");
  addLine(names, "Label6", QStringLiteral("Pictures restored:"), Qt::AlignLeft);
  addLine(names, "Label3", QStringLiteral("Time remaining:"), Qt::AlignLeft);
  addLine(names, "Label5", QStringLiteral("Status:"), Qt::AlignLeft);
  // The stretch keeps the lines at the top of the column when the panel is taller.
  names->addStretch();

  auto [pnl3, values] = newColumn("pnl3");
  lblRestoredCount = addLine(values, "lblRestoredCount", QStringLiteral("0 "), Qt::AlignRight);
  // The count and time labels have fixed widths; FitResultColumns recomputes the time label's
  // width for each language.
  lblRestoredCount->setFixedWidth(kResultValueWidth);
  lblElapsedTime = addLine(values, "lblElapsedTime", QString(), Qt::AlignRight);
  lblElapsedTime->setFixedWidth(kResultValueWidth);
  lblStatus = addLine(values, "lblStatus", QString(), Qt::AlignLeft);
  // The status line has only a minimum width, so a long status widens the values column.
  lblStatus->setMinimumWidth(kStatusMinWidth);
  values->addStretch();
  // The last stretch takes the spare width, keeping both columns at the left.
  columns->addStretch();

  pnl2->hide();
}

void TfrmMain::BuildSettingsPage(QWidget* page) {
  auto* GroupBox1 =
      NewControl<QGroupBox>("GroupBox1", QStringLiteral("Only recover pictures made by:"), page);
  GroupBox1->setGeometry(3, 11, 692, 112);
  chkCam = NewControl<QCheckBox>("chkCam", QStringLiteral("a Cam / Phone"), GroupBox1);
  chkCam->setGeometry(10, 33, 680, 25);
  chkCam->setToolTip(QStringLiteral("Only recover pictures, created by a Digicam"));
  chkApp = NewControl<QCheckBox>("chkApp", QStringLiteral("a Graphic Software"), GroupBox1);
  chkApp->setGeometry(10, 58, 680, 25);
  chkApp->setToolTip(
      QStringLiteral("Only recover pictures, created or edited by a editing software"));

  // Below the origin group, in line with its check boxes; its text may wrap
  // onto a second line, and the sort group then moves down (FitSettingsPage).
  chkNames = NewControl<TWrapCheckBox>(
      "chkNames", QStringLiteral("Keep the original names where they can be found"), page);
  chkNames->setGeometry(kNamesBoxLeft, kNamesBoxTop, kNamesBoxWidth, kOneLineBoxHeight);

  grpSort = NewControl<TRadioGroup>("grpSort", page);
  // 127 + 25 + 4 = 156 for a one-line names box; FitSettingsPage moves the group when the box
  // wraps.
  grpSort->setGeometry(3, kNamesBoxTop + kOneLineBoxHeight + kNamesBoxGap, 692, 129);
  grpSort->setTitle(QStringLiteral("Sort pictures into folders:"));
  grpSort->setItems({QStringLiteral("Don't sort"), QStringLiteral("Sort by Day"),
                     QStringLiteral("Sort by Month"), QStringLiteral("Sort by Year")});
  // The design's selection; the option handler is connected only afterwards.
  grpSort->setItemIndex(2);
}

void TfrmMain::BuildAboutPage(QWidget* page) {
  const QFont aboutFont = SizedFont(kAboutPixels);
  NewAutoSizeLabel("Label2", QStringLiteral("Brindlewick"), page, 32, 23)->setFont(aboutFont);
  lblVersion = NewAutoSizeLabel("lblVersion", QStringLiteral("Version"), page, 32, 39);
  lblVersion->setFont(aboutFont);
  NewAutoSizeLabel("Label8", QStringLiteral("\u00A9 2026 Brindlewick. All rights reserved."), page,
                   32, 70)
      ->setFont(aboutFont);
  lbl3 = NewAutoSizeLabel("lbl3", QString::fromLatin1(kWebsiteAddress), page, 32, 90);
  lbl3->setFont(aboutFont);
  lbl3->setToolTip(QStringLiteral("Click to visit our website"));
  lbl3->setCursor(Qt::PointingHandCursor);
  SetTextColour(lbl3, kLinkColour);
  // The window filters the link label's mouse events in eventFilter, which opens the website.
  lbl3->installEventFilter(this);
}

void TfrmMain::BuildStatusBar() {
  sbMain = NewControl<TStatusBar>("sbMain", this);
  // Pinned to the bottom: its top is the client height minus the bar's height.
  sbMain->setGeometry(0, kClientHeight - TStatusBar::kHeight, kClientWidth, TStatusBar::kHeight);
  sbMain->setPanelText(QStringLiteral("Ready!"));

  pbMainProgress = NewControl<QProgressBar>("pbMainProgress");
  pbMainProgress->setRange(0, 100);
  pbMainProgress->setValue(0);
  pbMainProgress->setTextVisible(false);
  // Made without a parent and handed to the status bar's cell.
  sbMain->setCellWidget(pbMainProgress);
}

void TfrmMain::ApplyFonts(const TFontChoice& choice) {
  uiFontName_ = choice.family;
  QFont windowFont(choice.family);
  windowFont.setPixelSize(kWindowFontPixels);
  setFont(windowFont);

  QFont pickerFont(choice.family);
  // 15 pixels when the choice says the picker keeps its own size, otherwise the window's 16.
  pickerFont.setPixelSize(choice.pickerKeepsOwnSize ? kPickerFontPixels : kWindowFontPixels);
  cbb1->setFont(pickerFont);

  // Labels sized to the previous font are refitted; readLanguage does this again after each load.
  FitAutoSizeLabels(this);
}

void TfrmMain::SetTabOrder() {
  QWidget::setTabOrder(cbbRecoverDrive, btnRecover);
  QWidget::setTabOrder(btnRecover, chkShutdown);
  QWidget::setTabOrder(chkCam, chkApp);
  QWidget::setTabOrder(chkApp, chkNames);
  // The sort group's buttons are chained by index after the names box; with no items the chain
  // ends at the names box.
  if (grpSort->count() > 0) QWidget::setTabOrder(chkNames, grpSort->button(0));
  for (int i = 1; i < grpSort->count(); ++i)
    QWidget::setTabOrder(grpSort->button(i - 1), grpSort->button(i));
}

void TfrmMain::ConnectEvents() {
  connect(btnRecover, &QPushButton::clicked, this, &TfrmMain::btnRecoverClick);
  connect(chkShutdown, &TWrapCheckBox::toggled, this, &TfrmMain::chkShutdownClick);
  connect(chkCam, &QCheckBox::toggled, this, [this] { OptionClick(chkCam); });
  connect(chkApp, &QCheckBox::toggled, this, [this] { OptionClick(chkApp); });
  connect(chkNames, &TWrapCheckBox::toggled, this, [this] { OptionClick(chkNames); });
  connect(grpSort, &TRadioGroup::itemClicked, this, [this] { OptionClick(grpSort); });
  connect(btn2, &QPushButton::clicked, this, &TfrmMain::btn2Click);
  // Only a choice by the user: the loader's own selection stays quiet.
  connect(cbb1, &QComboBox::activated, this, &TfrmMain::cbb1Select);

  // The start button is the window's default button: Enter presses it
  // wherever the focus is.
  for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(key, this);
    connect(shortcut, &QShortcut::activated, this, [this] {
      // Checked on each key press, so a disabled or hidden button ignores Enter. animateClick
      // shows the press and emits clicked.
      if (btnRecover->isEnabled() && btnRecover->isVisible()) btnRecover->animateClick();
    });
  }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbl3 && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Only a left-button release still inside the label counts, so dragging off the label cancels
    // the click.
    if (mouse->button() == Qt::LeftButton && lbl3->rect().contains(mouse->position().toPoint())) {
      urlClick();
      // The event is consumed, so the label does not handle it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::ShowDrives(const std::vector<TDrive>& drives) {
  cbbRecoverDrive->clear();
  // The desktop theme's icons where it has them; a disk image looks like a
  // removable medium.
  const QIcon diskIcon = QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                          style()->standardIcon(QStyle::SP_DriveHDIcon));
  // For both icons, the style's own drive icon serves when the theme has none.
  const QIcon imageIcon = QIcon::fromTheme(QStringLiteral("drive-removable-media"),
                                           style()->standardIcon(QStyle::SP_DriveFDIcon));
  for (const TDrive& drive : drives) {
    // A drive with a backing file is a disk image and gets the removable-media icon.
    cbbRecoverDrive->addItem(drive.backingFile.empty() ? diskIcon : imageIcon,
                             QString::fromStdString(drive.caption));
    const int item = cbbRecoverDrive->count() - 1;
    // The letter and device path are stored per item under two roles; ReadChoices reads them back
    // by the same roles.
    cbbRecoverDrive->setItemData(item, QChar::fromLatin1(drive.letter), Qt::UserRole);
    cbbRecoverDrive->setItemData(item, QString::fromStdString(drive.devicePath), Qt::UserRole + 1);
  }
  // With no drives nothing is selected, so ReadChoices leaves the drive unset.
  cbbRecoverDrive->setCurrentIndex(drives.empty() ? -1 : 0);
  cbbRecoverDrive->setFocus(Qt::OtherFocusReason);
}

TRunChoices TfrmMain::ReadChoices() {
  TRunChoices choices;
  if (const int item = cbbRecoverDrive->currentIndex(); item >= 0)
    choices.drive =
        TDriveChoice{cbbRecoverDrive->itemData(item, Qt::UserRole).toChar().toLatin1(),
                     cbbRecoverDrive->itemData(item, Qt::UserRole + 1).toString().toStdString(),
                     cbbRecoverDrive->itemText(item)};
  choices.camera = chkCam->isChecked();
  choices.software = chkApp->isChecked();
  // With no sort item selected, the choices keep their default sort mode.
  if (grpSort->itemIndex() >= 0) choices.sortMode = SortModeFromItemIndex(grpSort->itemIndex());
  choices.originalNames = chkNames->isChecked();
  choices.shutdown = chkShutdown->isChecked();
  return choices;
}

void TfrmMain::SelectSortMode(TSortMode mode) {
  // The enum's value is used as the item index, so the group's items must follow TSortMode's
  // order. The choice is saved as though it had been clicked.
  grpSort->setItemIndex(static_cast<int>(mode));
  SaveOption(grpSort);
}

void TfrmMain::ShowStartButton(TStartButtonRole role, bool enabled) {
  // The caption follows the button's role in the current language; FitStartButton made the button
  // wide enough for both texts.
  btnRecover->setText(Tr(role == TStartButtonRole::Start ? kStartPhrase : "Cancel"));
  btnRecover->setEnabled(enabled);
}

void TfrmMain::ShowRestoredCount(int32_t count) {
  // The trailing space matches the design's "0 " text in this right-aligned label.
  lblRestoredCount->setText(QString::number(count) + QLatin1Char(' '));
}

void TfrmMain::ShowTimeRemaining(const std::optional<std::string>& text) {
  // With no estimate yet, the translated estimating text is shown.
  lblElapsedTime->setText(text ? QString::fromStdString(*text) : Tr(std::string(kEstimatingText)));
}

void TfrmMain::ShowRecoveryStatus(const std::string& englishText) {
  lblStatus->setText(QLatin1Char(' ') + Tr(englishText) + QLatin1Char(' '));
  // The same status also goes to the status bar, without the padding.
  ShowStatus(englishText);
}

void TfrmMain::ShowStatus(const std::string& englishText) { sbMain->setPanelText(Tr(englishText)); }

void TfrmMain::ShowProgressBar(int position) {
  // Positions outside 0 to 100 are clamped, so -5 shows 0 and 130 shows 100.
  pbMainProgress->setValue(std::clamp(position, 0, 100));
}

void TfrmMain::ShowResultLines() { pnl2->show(); }

void TfrmMain::SetVersionText(const QString& fileVersion) {
  // Appends a space and the version to whatever caption the label has at this point.
  SetCaption(lblVersion, CaptionOf(lblVersion) + QLatin1Char(' ') + fileVersion);
}

void TfrmMain::btnRecoverClick() { runs_->StartButtonClicked(); }

void TfrmMain::chkShutdownClick() { runs_->ShutdownChanged(chkShutdown->isChecked()); }

void TfrmMain::OptionClick(QWidget* sender) { SaveOption(sender); }

void TfrmMain::btn2Click() { DoDumpCaptions(); }

void TfrmMain::DoDumpCaptions() {
  const std::optional<QString> folder =
      ui_.PickFolder(this, QStringLiteral("Select a folder for dump.ini"));
  if (!folder) return;
  std::vector<TDumpEntry> entries;
  // Controls are visited last to first. Each adds a hint entry when its tooltip is set, and a
  // Caption entry when its kind has non-empty text.
  ForEachControlLastToFirst(this, [&entries](QWidget* control) {
    const std::string name = control->objectName().toStdString();
    if (const QString hint = HintOf(control); !hint.isEmpty())
      entries.push_back({"hint", name, hint.toStdString()});
    if (!HasCaption(control)) return;
    if (const QString caption = CaptionOf(control); !caption.isEmpty())
      entries.push_back({"Caption", name, caption.toStdString()});
  });
  // The file is always named dump.ini inside the picked folder. It is replaced whole and belongs
  // to the invoking user when there is one.
  const std::string path = QDir(*folder).filePath(QStringLiteral("dump.ini")).toStdString();
  try {
    ReplaceFileContents(path, CaptionDumpBytes(entries), OutputOwner());
  } catch (const std::exception& error) {
    ui_.ShowMessageBox(this, Tr(kCaption), QString::fromStdString(error.what()), TBoxButtons::Ok,
                       TBoxIcon::Warning);
  }
}

void TfrmMain::urlClick() { ui_.OpenAddress(QString::fromLatin1(kWebsiteAddress)); }

}  // namespace bw
