#pragma once
// The window with everything around it prepared by the test: a drive backed
// by an image of 128 KiB blocks holding known pictures, a volume that can
// pause before a chosen block, scripted desktop answers, the settings file in
// a temporary folder and a clock the test moves by hand.
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/translate.h"
#include "platform/drive_table.h"
#include "platform/system_queries.h"
#include "platform/volume.h"
#include "support/closed_port.h"
#include "support/fake_jpeg.h"
#include "support/memory_volume.h"
#include "support/temp_folder.h"
#include "ui/fake_ui_service.h"
#include "ui/main_form.h"
#include "ui/run_controller.h"
#include "ui/status_bar.h"
#include "ui/window_parts.h"

namespace bw::test {

inline constexpr uint32_t kBlock = 128 * 1024;

// Holds reads at or past an offset until the test lets them go.
class TReadGate {
 public:
  void PauseAt(uint64_t offset) {
    std::lock_guard lock(mutex_);
    pauseAt_ = offset;
    paused_ = false;
    released_ = false;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool Paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
  }
  // Called before every read, on the reader's thread.
  void BeforeRead(uint64_t offset) {
    std::unique_lock lock(mutex_);
    if (offset < pauseAt_ || released_) return;
    paused_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t pauseAt_ = UINT64_MAX;
  bool paused_ = false;
  bool released_ = false;
};

// Opens in-memory volumes of the image's bytes behind the gate; opens past
// `opensThatWork` fail with `failure`.
class TGatedOpener : public IVolumeOpener {
 public:
  TGatedOpener(const std::vector<uint8_t>& bytes, TReadGate& gate) : bytes_(bytes), gate_(gate) {}
  TOpenOutcome Open(const std::string& path) override {
    std::lock_guard lock(mutex_);
    openedPaths.push_back(path);
    TOpenOutcome outcome;
    if (openedPaths.size() > opensThatWork) {
      outcome.result = failure;
      outcome.error = failureError;
      return outcome;
    }
    auto volume = std::make_unique<TMemoryVolume>(bytes_);
    volume->SetReadHook([this](uint64_t offset) { gate_.BeforeRead(offset); });
    if (badLength != 0) volume->AddBadRange(badOffset, badLength);
    if (goneError != 0) volume->FailFrom(goneAt, goneError);
    outcome.result = TOpenResult::Ok;
    outcome.volume = std::move(volume);
    return outcome;
  }
  std::vector<std::string> OpenedPaths() {
    std::lock_guard lock(mutex_);
    return openedPaths;
  }

  size_t opensThatWork = SIZE_MAX;
  TOpenResult failure = TOpenResult::OpenFailed;
  int failureError = EACCES;
  // A stretch of every volume opened that cannot be read.
  uint64_t badOffset = 0;
  uint64_t badLength = 0;
  // Every volume opened stops answering at this offset with this error; 0:
  // never.
  uint64_t goneAt = 0;
  int goneError = 0;

 private:
  std::mutex mutex_;
  std::vector<std::string> openedPaths;
  const std::vector<uint8_t>& bytes_;
  TReadGate& gate_;
};

// Answers the checks before a scan; each same-drive question takes the next
// answer (false when none is left).
class TScriptedSystem : public ISystemQueries {
 public:
  bool FolderIsOnVolume(const std::string&, const std::string&) override {
    if (sameDrive.empty()) return false;
    const bool answer = sameDrive.front();
    sameDrive.pop_front();
    return answer;
  }
  bool IsMountedReadWrite(const std::string&) override { return mountedReadWrite; }
  std::string DeviceHoldingPath(const std::string&) override { return "/dev/sda2"; }

  std::deque<bool> sameDrive;
  bool mountedReadWrite = false;
};

// The texts the update check shows, in the current language.
inline bool IsUpdateText(const QString& shown) {
  for (const char* text :
       {"Update completed", "No internet connection!", "Updating", "Restarting", "Update failed"})
    if (shown == QString::fromStdString(Translate(text))) return true;
  return false;
}

// An image of eight blocks with five pictures: two in the first block, one
// across the end of the second, one in the fourth, one in the seventh.
struct TCardImage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(8 * kBlock, 0);
  std::vector<std::vector<uint8_t>> pictures;

  TCardImage() {
    const size_t offsets[] = {1000, 60'000, 2 * kBlock - 3000, 3 * kBlock + 500, 6 * kBlock + 7};
    uint32_t seed = 1;
    for (const size_t offset : offsets) {
      TFakeJpegRecipe recipe;
      recipe.first = seed % 2 ? TFirstSegment::Jfif : TFirstSegment::Exif;
      recipe.dataSize = 9000;
      recipe.seed = seed++;
      pictures.push_back(FakeJpeg(recipe));
      std::copy(pictures.back().begin(), pictures.back().end(), bytes.begin() + offset);
    }
  }
};

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Processes events until the condition holds; false after ten seconds.
template <class TCondition>
bool WaitUntil(TCondition condition, int milliseconds = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

class TWindowRig {
 public:
  TWindowRig() : opener(image.bytes, gate) {
    imagePath = folder / "card.img";
    std::ofstream(imagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()),
               static_cast<std::streamsize>(image.bytes.size()));
    drive.letter = 'E';
    drive.devicePath = imagePath;
    drive.caption = "[E:] card.img · loop0 · 4.2 MB ";
    settingsPath = folder / "settings.ini";
    drives = {drive};
  }
  ~TWindowRig() {
    gate.Release();
    form.reset();
  }

  // The window after its start, with the drive list filled and (unless
  // told otherwise) the update check ended.
  TfrmMain& Start() {
    TWindowServices services(ui);
    services.volumes = volumes;
    services.system = &system;
    services.listLogicalDrives = [this] { return drives; };
    services.settingsPath = settingsPath;
    services.blockSize = kBlock;
    services.locale = locale;
    services.languages = languages;
    services.fonts = fonts;
    services.fileVersion = fileVersion;
    services.update = update;
    if (updateBase) services.update.base = *updateBase;
    if (services.update.appPath.empty()) services.update.appPath = folder.Folder();
    form = std::make_unique<TfrmMain>(services);
    RunsOf(*form).SetClock([this] { return now; });
    QObject::connect(form->findChild<TStatusBar*>(QStringLiteral("sbMain")),
                     &TStatusBar::panelTextChanged, [this](const QString& text) {
                       // A language load clears the bar: that is no text shown.
                       if (text.isEmpty()) return;
                       (IsUpdateText(text) ? updateTexts : statusTexts).push_back(text);
                     });
    form->FormCreate();
    WaitUntil([this] {
      return StartButton()->isEnabled() && (!waitForUpdate || !UpdateCheckRunning(*form));
    });
    return *form;
  }

  QPushButton* StartButton() const {
    return form->findChild<QPushButton*>(QStringLiteral("btnRecover"));
  }
  template <class TWidget = QWidget>
  TWidget* Control(const char* name) const {
    return form->findChild<TWidget*>(QString::fromLatin1(name));
  }
  QString LabelText(const char* name) const { return Control(name)->property("text").toString(); }

  // The user picks the language `id` in the language picker; false when the
  // picker has no item for it.
  bool ChooseLanguage(std::string_view id) {
    auto* picker = Control<QComboBox>("cbb1");
    const int index =
        picker->findData(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
    if (index < 0) return false;
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    return true;
  }

  // A fresh output folder, answered by the picker at the next start.
  std::string NextOutputFolder(const std::string& name = "out") {
    const std::string path = folder / name;
    ui.folderAnswers.push_back(QString::fromStdString(path));
    return path + "/";
  }

  // Starts a scan into a fresh folder, holds it at `offset`, lets `elapsed`
  // pass on the window's clock and waits until the ticker shows `restored`.
  bool RunUntilPausedAt(uint64_t offset, std::chrono::seconds elapsed, const QString& restored) {
    NextOutputFolder();
    gate.PauseAt(offset);
    StartButton()->click();
    if (!WaitUntil([this] { return gate.Paused(); })) return false;
    now += elapsed;
    return WaitUntil([&] {
      RunsOf(*form).Tick();
      return LabelText("lblRestoredCount") == restored;
    });
  }

  // Until the jobs have returned, and what they left queued on the
  // window's thread (the donation dialog) has run.
  bool WaitForEnd() {
    const bool ended = WaitUntil([this] { return RunsOf(*form).Idle(); });
    QCoreApplication::processEvents();
    return ended;
  }

  TTempFolder folder;
  TCardImage image;
  TReadGate gate;
  TGatedOpener opener;
  // What the window opens drives with: the gated opener unless a test wraps it.
  IVolumeOpener* volumes = &opener;
  TScriptedSystem system;
  TFakeUiService ui;
  std::string imagePath;
  std::string settingsPath;
  TDrive drive;
  std::vector<TDrive> drives;
  // What a first start finds: no locale set, unless the test sets one.
  TLocaleEnvironment locale;
  // none: the tables compiled into the program.
  const ILanguageResources* languages = nullptr;
  // none: the face this system's fonts give.
  std::optional<TFontChoice> fonts;
  // none: the test program's own.
  std::optional<std::string> fileVersion;
  std::chrono::steady_clock::time_point now =
      std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  // Every text the status bar showed, in order, those of the update check apart.
  std::vector<QString> statusTexts;
  std::vector<QString> updateTexts;
  // The update check asks a port where nobody answers, and works in the
  // test's folder; none: the settings file says where.
  TClosedPort closedPort;
  std::optional<std::string> updateBase = closedPort.Base();
  TUpdateServices update;
  bool waitForUpdate = true;
  std::unique_ptr<TfrmMain> form;
};

}  // namespace bw::test
