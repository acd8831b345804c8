#include "update/updater_thread.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <set>

#include "common/cp1252.h"
#include "update/app_folder.h"
#include "update/bar_position.h"
#include "update/content_hash.h"
#include "update/minisign.h"
#include "update/pending_update.h"
#include "update/replacement_script.h"
#include "update/self_update_check.h"
#include "update/update_base.h"
#include "update/update_error.h"
#include "update/update_manifest.h"
#include "update/update_names.h"
#include "update/update_view.h"

namespace bw {

// The files this run has put into the program's folder under their own
// names, removed again when the update is given up.
class TMadeFiles {
 public:
  explicit TMadeFiles(TAppFolder& folder) : folder_(folder) {}
  void Made(const std::string& name) { names_.insert(name); }
  void Removed(const std::string& name) {
    folder_.Remove(name);
    names_.erase(name);
  }
  void Keep(const std::string& name) { names_.erase(name); }
  void KeepAll() { names_.clear(); }
  void RemoveAll() {
    for (const std::string& name : names_) folder_.Remove(name);
    names_.clear();
  }

 private:
  TAppFolder& folder_;
  std::set<std::string> names_;
};

// Moves the bar while bytes go to the sink behind it.
class TProgressSink final : public IDownloadSink {
 public:
  TProgressSink(TUpdaterThread& owner, IDownloadSink& inner, bool moveBar)
      : owner_(owner), inner_(inner), moveBar_(moveBar) {}
  void Begin(uint64_t length) override {
    inner_.Begin(length);
    length_ = length;
    owner_.DownloadStep = 100.0L / static_cast<long double>(length);
    owner_.DownloadProgress = owner_.DownloadStep;
    if (moveBar_) owner_.ShowUpdateProgress(received_, length_);
  }
  void Write(const uint8_t* data, size_t size) override {
    inner_.Write(data, size);
    received_ += size;
    owner_.DownloadProgress += static_cast<long double>(size) * owner_.DownloadStep;
    if (moveBar_) owner_.ShowUpdateProgress(received_, length_);
  }

 private:
  TUpdaterThread& owner_;
  IDownloadSink& inner_;
  bool moveBar_;
  uint64_t length_ = 0;
  uint64_t received_ = 0;
};

namespace {

// A download kept in memory: the version text in check-only mode, signatures.
class TMemorySink final : public IDownloadSink {
 public:
  void Begin(uint64_t length) override { bytes.reserve(length); }
  void Write(const uint8_t* data, size_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size);
  }
  std::string bytes;
};

// A download into a new temporary file of the program's folder, hashed for
// its signature and for the manifest's promise.
class TFolderSink final : public IDownloadSink {
 public:
  TFolderSink(TAppFolder& folder, EHashKind kind) : contentHasher(kind), folder_(folder) {}
  void Begin(uint64_t) override { file = folder_.NewTempFile(); }
  void Write(const uint8_t* data, size_t size) override {
    file->Write(data, size);
    hasher.Update(data, size);
    contentHasher.Update(data, size);
  }

  std::unique_ptr<TTempFile> file;
  TFileHasher hasher;
  TContentHasher contentHasher;

 private:
  TAppFolder& folder_;
};

std::array<uint8_t, kFileHashBytes> HashOf(const std::string& bytes) {
  TFileHasher hasher;
  hasher.Update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return hasher.Final();
}

std::vector<uint8_t> ToVector(const std::array<uint8_t, kFileHashBytes>& hash) {
  return {hash.begin(), hash.end()};
}

// The hash of the manifest last handed over, kept beside settings.ini.
std::string AppliedManifestHash(const TAppFolder& folder) {
  const std::optional<std::string> text = folder.ReadSmall(kAppliedManifestFileName, 256);
  return text ? text->substr(0, text->find('\n')) : std::string();
}

void RememberAppliedManifest(TAppFolder& folder, const std::string& hash) {
  folder.WriteWhole(kAppliedManifestFileName, hash + "\n");
}

// The mode the new copy gets: that of the file it replaces, else 0755 for a
// file that is started and 0644 for any other.
mode_t NewCopyMode(const TAppFolder& folder, const TUpdateEntry& entry) {
  const std::optional<struct stat> old = folder.Stat(entry.localName);
  if (!old) return entry.run ? 0755 : 0644;
  if (!S_ISREG(old->st_mode))
    throw EUpdateFailed("the update would replace " + entry.localName +
                        ", which is not a plain file");
  return old->st_mode & 0777;
}

}  // namespace

TUpdaterThread::TUpdaterThread(ISynchronizer& synchronizer, IUpdateView& view,
                               TUpdaterSettings settings, TScriptStarter startScript)
    : synchronizer_(synchronizer),
      view_(view),
      settings_(std::move(settings)),
      startScript_(std::move(startScript)) {}

uint64_t TUpdaterThread::DownloadFile(const std::string& address, IDownloadSink& sink,
                                      uint64_t maxLength, std::chrono::milliseconds deadline,
                                      bool moveBar) {
  TProgressSink progress(*this, sink, moveBar && ShowDownloadProgress);
  TDownloadRequest request;
  request.address = address;
  request.maxLength = maxLength;
  request.deadline = deadline;
  request.stopRequested = [this] { return StopRequested(); };
  return bw::DownloadFile(request, progress);
}

void TUpdaterThread::Execute() {
  // Without a key nothing can be checked, so nothing is fetched beyond the version.
  TSelfUpdateFacts facts;
  facts.buildAllows = settings_.selfUpdate;
  facts.hasKey = !settings_.publicKey.empty();
  facts.programFolder = settings_.appPath;
  facts.programFile = settings_.programPath;
  facts.installationFolders = settings_.installationFolders;
  if (!MayReplaceItself(ProbeSelfUpdate(std::move(facts)))) {
    CheckOnly();
    return;
  }
  std::unique_ptr<TAppFolder> opened;
  TPendingOutcome pending;
  try {
    opened = std::make_unique<TAppFolder>(settings_.appPath);
    // Another copy of the program, or the replacement script, holds the folder.
    if (!opened->TryLock()) return;
    const TMinisignKey key = ParseMinisignKey(settings_.publicKey);
    try {
      // What an earlier update left is finished or removed before anything else.
      pending = SettlePendingUpdate(*opened, key);
    } catch (const EUpdateFailed& failure) {
      throw EUpdateFailed(std::string("an earlier update could not be finished: ") +
                          failure.what());
    }
  } catch (const EUpdateFailed& failure) {
    Abandon(failure.what());
    return;
  }
  TAppFolder& folder = *opened;
  const bool restart =
      pending.what == EPendingUpdate::kFinished && !pending.restart.start.empty();
  // A folder this user cannot write is only checked, with nothing written.
  if (!restart && !folder.Writable()) {
    CheckOnly();
    return;
  }
  TMadeFiles made(folder);
  try {
    if (restart)
      HandOver(folder, made, pending.restart);
    else
      RunUpdate(folder, made);
  } catch (const EUpdateCancelled&) {
    made.RemoveAll();
  } catch (const EUpdateFailed& failure) {
    made.RemoveAll();
    Abandon(failure.what());
  } catch (...) {
    made.RemoveAll();
    throw;
  }
}

void TUpdaterThread::CheckOnly() {
  TMemorySink version;
  uint64_t length = 0;
  try {
    length =
        DownloadFile(settings_.base + kUpdateFolder + kVersionFileName, version, kMaxVersionBytes,
                     settings_.deadlines.smallFile);
  } catch (const EUpdateFailed&) {
    length = 0;  // nothing usable arrived
  } catch (const EUpdateCancelled&) {
    return;
  }
  if (length == 0) {
    NoConnection();
    return;
  }
  NotifyUpdateCompleted();
  StatusText.clear();
  ShowUpdateStatus();
}

void TUpdaterThread::RunUpdate(TAppFolder& folder, TMadeFiles& made) {
  const std::string serverFolder = settings_.base + kUpdateFolder;
  std::string remoteVersion;
  {
    TMemorySink sink;
    if (DownloadFile(serverFolder + kVersionFileName, sink, kMaxVersionBytes,
                     settings_.deadlines.smallFile) == 0) {
      NoConnection();
      return;
    }
    folder.WriteWhole(kVersionFileName, sink.bytes);
    made.Made(kVersionFileName);
    remoteVersion = Cp1252ToUtf8(sink.bytes);
  }
  if (remoteVersion == LocalVersion) {
    made.Removed(kVersionFileName);
    UpToDate();
    return;
  }

  // The manifest and its signature: nothing of it is used before that holds.
  TMemorySink manifestBytes;
  if (DownloadFile(serverFolder + kManifestFileName, manifestBytes, kMaxManifestBytes,
                   settings_.deadlines.smallFile) == 0) {
    // Nothing to go on: version.txt stays until the next start.
    made.Keep(kVersionFileName);
    NoConnection();
    return;
  }
  const TMinisignKey key = ParseMinisignKey(settings_.publicKey);
  std::string manifestSignature;
  {
    TMemorySink signature;
    if (DownloadFile(serverFolder + kManifestSignatureFileName, signature,
                     kMaxSignatureFileBytes, settings_.deadlines.smallFile) == 0)
      throw EUpdateFailed("no signature could be downloaded for " + serverFolder +
                          kManifestFileName);
    VerifySignatureOfNamedFile(key, signature.bytes, HashOf(manifestBytes.bytes),
                               kManifestFileName, serverFolder + kManifestFileName);
    manifestSignature = std::move(signature.bytes);
  }
  const TUpdateManifest manifest = ReadUpdateManifest(manifestBytes.bytes);
  if (manifest.files < 1) {
    // A version without files to fetch: nothing to replace.
    made.RemoveAll();
    StatusText.clear();
    ShowUpdateStatus();
    return;
  }
  // A manifest stands for one version only: an older one, signed and served
  // again, cannot pass for the version the server now names.
  if (manifest.version != VersionWithoutLineEnd(remoteVersion))
    throw EUpdateFailed("the update is for version \"" + manifest.version +
                        "\", while the server names version \"" + remoteVersion + "\"");

  // Only files that differ from the ones in place are fetched and replaced.
  // None: the program is that version already, whatever it calls itself. The
  // manifest handed over last time is never handed over again: a copy that
  // the script started does not hand over for the manifest it came from.
  const std::string manifestHash = HexText(ToVector(HashOf(manifestBytes.bytes)));
  std::vector<TUpdateEntry> changed;
  for (const TUpdateEntry& entry : manifest.entries)
    if (!FileHasContent(folder, entry.localName, entry.content)) changed.push_back(entry);
  if (changed.empty() || manifestHash == AppliedManifestHash(folder)) {
    if (changed.empty()) RememberAppliedManifest(folder, manifestHash);
    made.RemoveAll();
    UpToDate();
    return;
  }
  // Kept until the script has ended, so that a start after a break can tell
  // a whole update from a part of one.
  folder.WriteWhole(kManifestFileName, manifestBytes.bytes);
  made.Made(kManifestFileName);
  folder.WriteWhole(kManifestSignatureFileName, manifestSignature);
  made.Made(kManifestSignatureFileName);

  uint64_t needed = 0;
  for (const TUpdateEntry& entry : changed) needed += entry.content.size;
  if (needed + settings_.freeSpaceReserve > folder.FreeBytes())
    throw EUpdateFailed("there is not enough free space in " + folder.Path() + " for " +
                        std::to_string(needed) + " bytes and a reserve of " +
                        std::to_string(settings_.freeSpaceReserve) + " bytes");

  StatusText = "Updating";
  ShowUpdateStatus();
  NotifyUpdating();
  ShowDownloadProgress = true;
  for (const TUpdateEntry& entry : changed) {
    const mode_t mode = NewCopyMode(folder, entry);
    TFolderSink file(folder, entry.content.hashKind);
    const uint64_t length =
        DownloadFile(entry.remoteFile, file, entry.content.size,
                     settings_.deadlines.ForListedFile(entry.content.size));
    if (length == 0)
      throw EUpdateFailed("nothing could be downloaded from " + entry.remoteFile);
    if (length != entry.content.size || file.contentHasher.Final() != entry.content.hash)
      throw EUpdateFailed("the file downloaded from " + entry.remoteFile +
                          " is not the one the update lists for " + entry.localName);
    TMemorySink signature;
    if (DownloadFile(entry.remoteFile + kSignatureSuffix, signature, kMaxSignatureFileBytes,
                     settings_.deadlines.smallFile, false) == 0)
      throw EUpdateFailed("no signature could be downloaded for " + entry.remoteFile);
    VerifySignatureOfNamedFile(key, signature.bytes, file.hasher.Final(), entry.localName,
                               entry.remoteFile);
    file.file->SetMode(mode);
    const std::string newCopy = entry.localName + kNewCopySuffix;
    file.file->KeepAs(newCopy);
    made.Made(newCopy);
  }
  TScriptPlan plan;
  for (const TUpdateEntry& entry : changed) plan.replace.push_back(entry.localName);
  for (const TUpdateEntry& entry : manifest.entries)
    if (entry.run) plan.start.push_back(entry.localName);
  RememberAppliedManifest(folder, manifestHash);
  made.Made(kAppliedManifestFileName);
  HandOver(folder, made, plan);
}

void TUpdaterThread::HandOver(TAppFolder& folder, TMadeFiles& made, const TScriptPlan& plan) {
  TScriptPlan script = plan;
  script.restartOnFailure = ProgramName(folder);
  folder.WriteWhole(kScriptFileName, UpdaterShText(script));
  made.Made(kScriptFileName);
  if (StopRequested()) throw EUpdateCancelled();
  startScript_(folder);
  // From here on the script owns the new copies and itself.
  made.KeepAll();
  StatusText = "Restarting";
  ShowUpdateStatus();
  folder.Remove(kVersionFileName);
  NotifyUpdateCompleted();
  DownloadProgress = 0;
  ShowUpdateProgress();
  CloseForUpdate();
}

std::string TUpdaterThread::ProgramName(const TAppFolder& folder) const {
  const size_t slash = settings_.programPath.rfind('/');
  const std::string name = settings_.programPath.substr(slash + 1);
  const std::optional<struct stat> own = folder.Stat(name);
  struct stat running {};
  if (name.empty() || !own || ::stat(settings_.programPath.c_str(), &running) != 0 ||
      own->st_ino != running.st_ino || own->st_dev != running.st_dev)
    return {};
  return name;
}

void TUpdaterThread::UpToDate() {
  NotifyUpdateCompleted();
  StatusText.clear();
  ShowUpdateStatus();
}

void TUpdaterThread::NoConnection() {
  NotifyUpdateCompleted();
  StatusText = "No internet connection!";
  ShowUpdateStatus();
  DownloadProgress = 0;
  ShowUpdateProgress();
}

void TUpdaterThread::Abandon(const std::string& reason) {
  failureReason_ = reason;
  StatusText = "Update failed";
  ShowUpdateStatus();
  DownloadProgress = 0;
  ShowUpdateProgress();
}

void TUpdaterThread::ShowUpdateStatus() {
  synchronizer_.Synchronize([this] { view_.UpdateRecoveryStatus(StatusText); });
}

void TUpdaterThread::NotifyUpdating() {
  synchronizer_.Synchronize([this] { view_.UpdateStatus("Updating"); });
}

void TUpdaterThread::NotifyUpdateCompleted() {
  synchronizer_.Synchronize([this] { view_.UpdateStatus("Update completed"); });
}

void TUpdaterThread::ShowUpdateProgress(uint64_t received, uint64_t length) {
  TProgressReport report;
  report.barPosition = DownloadBarPosition(received, length);
  report.bytesRead = received;
  report.totalSize = length;
  synchronizer_.Synchronize([this, &report] { view_.ShowProgress(report); });
}

void TUpdaterThread::CloseForUpdate() {
  synchronizer_.Synchronize([this] { view_.CloseForUpdate(); });
}

}  // namespace bw
