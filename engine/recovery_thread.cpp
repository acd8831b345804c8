#include "engine/recovery_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include "common/memory_stream.h"
#include "engine/block_reader.h"
#include "engine/box_closed_latch.h"
#include "engine/classify_picture.h"
#include "engine/jpeg_carver.h"
#include "engine/names/dir_residue.h"
#include "engine/open_failure_text.h"
#include "engine/picture_storage.h"
#include "i18n/translate.h"

namespace bw {
namespace {

constexpr const char* kCaption = "Important notice.";
// The sentences of a scan that stopped on an error are not in the language
// tables; they go out in English with the system's own words.
constexpr const char* kOutputFailed =
    "The recovery stopped: the pictures can't be saved in the output folder.";
constexpr const char* kDriveFailed = "The recovery stopped: the drive can no longer be read.";
constexpr const char* kOutOfMemory = "The recovery stopped: there is not enough memory.";
constexpr const char* kOtherError = "The recovery stopped because of an error.";

// A standard carve as the names see it.
TPictureSpan CarveSpan(const TCarveRecord& carve) {
  return TPictureSpan{carve.start, carve.end - carve.start,
                      carve.outcome == TCarveOutcome::Complete};
}

}  // namespace

TRecoveryThread::TRecoveryThread(TRecoveryServices services, TRecoveryOptions options,
                                 std::unique_ptr<IVolume> opened)
    : services_(std::move(services)), options_(std::move(options)), opened_(std::move(opened)) {}

TRecoveryThread::~TRecoveryThread() {
  RequestStop();
  Join();
}

void TRecoveryThread::Synchronize(void (TRecoveryThread::*callback)()) {
  services_.synchronizer.Synchronize([this, callback] { (this->*callback)(); });
}

void TRecoveryThread::NotifyStarted() {
  services_.view.JobStarted();
  StatusText = "Recovering...";
  services_.view.UpdateRecoveryStatus(StatusText);
}

void TRecoveryThread::ShowProgress() {
  TProgressReport report;
  const long double rounded = std::nearbyint(Progress);  // halves go to even
  report.barPosition = rounded < 0 ? 0 : rounded > 100 ? 100 : static_cast<int>(rounded);
  report.recoveryProgress = Progress;
  report.bytesRead = bytesRead_;
  report.totalSize = TotalSize;
  report.retrying = retrying_;
  report.deepChecked = deepChecked_;
  report.deepTotal = deepTotal_;
  services_.view.ShowProgress(report);
}

void TRecoveryThread::ShowStatus() { services_.view.UpdateRecoveryStatus(StatusText); }

void TRecoveryThread::ShowAborted() {
  Progress = 0;
  ShowProgress();
  StatusText = "Operation aborted.";
  ShowStatus();
}

void TRecoveryThread::ShowUnreadable(const TUnreadableRange& range) {
  services_.synchronizer.Synchronize([&] { services_.view.ShowUnreadableRange(range); });
}

void TRecoveryThread::NotifyCompleted() {
  StatusText = "Recovery completed";
  ShowStatus();
  services_.view.JobEnded({TJobEnding::Completed, {}});
}

void TRecoveryThread::NotifyAborted() {
  ShowAborted();
  services_.view.JobEnded({TJobEnding::Aborted, {}});
}

void TRecoveryThread::NotifyFailed() {
  ShowAborted();
  StatusText = "Recovery failed";
  ShowStatus();
  services_.view.JobEnded({TJobEnding::Failed, summary_.failure});
}

void TRecoveryThread::ShowDonation() { services_.view.ShowDonationDialog(); }

void TRecoveryThread::Fail(const std::string& text) {
  summary_.failure = text;
  Synchronize(&TRecoveryThread::NotifyFailed);
  const std::string caption = Translate(kCaption);
  // The job ends only once the user has read the box.
  TBoxClosedLatch boxClosed;
  if (services_.synchronizer.Synchronize(
          [&] { services_.view.ShowMessageBox(caption, text, boxClosed.Closer()); }))
    boxClosed.Wait();
}

void TRecoveryThread::Execute() {
  // Without a path the job needs exactly one drive letter, else it does nothing.
  if (options_.SourcePath.empty() && options_.DriveLetter.size() != 1) return;

  started_ = std::chrono::steady_clock::now();
  RestoredCount.exchange(0);
  Progress = 0;
  bytesRead_ = 0;
  deepChecked_ = deepTotal_ = 0;
  summary_ = TScanSummary{};
  deepPass_.reset();
  report_.clear();
  Synchronize(&TRecoveryThread::NotifyStarted);
  Synchronize(&TRecoveryThread::ShowProgress);

  TScanEnding ending;
  try {
    ending = Scan();
  } catch (const EOutputFailed& e) {
    Fail(std::string(kOutputFailed) + "\n" + e.what());
    ending = TScanEnding::Failed;
  } catch (const EVolumeFailed& e) {
    Fail(std::string(kDriveFailed) + "\n" + e.what() + ": " + scannedPath_);
    ending = TScanEnding::Failed;
  } catch (const std::bad_alloc&) {
    Fail(std::string(kOutOfMemory) + "\n" + std::strerror(ENOMEM));
    ending = TScanEnding::Failed;
  } catch (const std::exception& e) {
    Fail(std::string(kOtherError) + "\n" + e.what() + ": " + scannedPath_);
    ending = TScanEnding::Failed;
  } catch (...) {
    Fail(std::string(kOtherError) + ": " + scannedPath_);
    ending = TScanEnding::Failed;
  }

  summary_.ending = ending;
  summary_.picturesSaved = RestoredCount.load();
  CollectRecords();
  summary_.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();

  if (ending == TScanEnding::Completed) {
    Progress = 100;
    Synchronize(&TRecoveryThread::ShowProgress);
    Synchronize(&TRecoveryThread::NotifyCompleted);
    // The choice may have changed while the scan ran: what counts is now.
    if (ShutdownWhenDone.load()) {
      services_.power.PowerOff();
    } else {
      services_.shell.OpenFolder(options_.OutputFolder);
      Synchronize(&TRecoveryThread::ShowDonation);
    }
  } else if (ending == TScanEnding::Aborted) {
    Synchronize(&TRecoveryThread::NotifyAborted);
  }
}

TScanEnding TRecoveryThread::Scan() {
  scannedPath_ = options_.SourcePath;
  if (scannedPath_.empty() && services_.resolveDrive)
    scannedPath_ = services_.resolveDrive(options_.DriveLetter[0]);

  // A volume the front end opened for its checks is scanned as it is: the
  // drive is opened once per run.
  TOpenOutcome outcome;
  if (opened_) {
    outcome.result = TOpenResult::Ok;
    outcome.volume = std::move(opened_);
  } else if (scannedPath_.empty()) {
    outcome.error = ENODEV;
  } else {
    outcome = services_.volumes.Open(scannedPath_);
  }
  if (outcome.result != TOpenResult::Ok || !outcome.volume) {
    Fail(VolumeOpenFailureText(outcome, ::geteuid() == 0));
    return TScanEnding::Failed;
  }

  ScanBlocks(*outcome.volume);
  if (AbortRequested.load()) return TScanEnding::Aborted;
  // "Recovery completed" only once the pictures are on the disk.
  SyncOutputFolder();
  return TScanEnding::Completed;
}

void TRecoveryThread::ScanBlocks(IVolume& volume) {
  TotalSize = volume.Size();
  summary_.volumeSize = TotalSize;
  const uint32_t blockSize = options_.BlockSize != 0
                                 ? options_.BlockSize
                                 : TBlockReader::BlockSizeFor(volume.SectorSize());
  // The percentage of the volume that one block stands for.
  ProgressStep =
      TotalSize == 0
          ? 100.0L
          : 100.0L / (static_cast<long double>(TotalSize) / static_cast<long double>(blockSize));

  // A scan that finds nothing still ends in an existing folder.
  ForceDirectories(options_.OutputFolder, options_.OutputOwner);
  // One metadata reader serves the whole scan; it is used only when a filter
  // or date folders are on.
  TExifData exifData;
  const TOriginFilter filter = options_.OriginFilter;
  const TSortMode sortMode = options_.SortMode;
  TPictureStorage storage(
      options_.OutputFolder, filter, sortMode, RestoredCount,
      [filter, sortMode, &exifData](TMemoryStream& picture) {
        return ClassifyPicture(exifData, picture, filter, sortMode);
      },
      services_.fileInProgress, options_.OutputOwner);
  TMemoryStream picture;
  // Kept on every scan: the names need each saved picture's place.
  carveLog_ = std::make_unique<TCarveLog>(options_.Deep);
  storage.OnSaved([log = carveLog_.get()](int32_t number, const std::string& path) {
    log->SavedLast(number, path);
  });
  originals_.clear();
  namedPaths_.clear();
  TDirResidueScanner residueScanner;

  TBlockReader* readerSeen = nullptr;
  TReaderHooks hooks;
  hooks.blockTaken = [this, &readerSeen] {
    Progress += ProgressStep;
    if (readerSeen) bytesRead_ = readerSeen->BytesRead();
    Synchronize(&TRecoveryThread::ShowProgress);
  };
  hooks.unreadable = [this](const TUnreadableRange& range) { ShowUnreadable(range); };
  // Sector-by-sector retries can take minutes: show that reading goes on.
  hooks.stillReading = [this](uint64_t offsetReached) {
    const uint64_t saved = bytesRead_;
    bytesRead_ = offsetReached;
    retrying_ = true;
    Synchronize(&TRecoveryThread::ShowProgress);
    retrying_ = false;
    bytesRead_ = saved;
  };
  hooks.abortRequested = &AbortRequested;
  // Runs on this thread as the carving moves into each block, while the
  // reader thread reads the next one.
  // A deep scan maps the clusters too: where the rest of a picture in
  // pieces may lie.
  std::optional<TVolumeClusterMaps> clusterMaps;
  if (options_.Deep) clusterMaps.emplace(volume.Size());
  hooks.blockFilled = [&residueScanner, &clusterMaps](std::span<const uint8_t> bytes,
                                                      uint64_t offset) {
    residueScanner.Scan(bytes, offset);
    if (clusterMaps) clusterMaps->Fill(bytes, offset);
  };
  TBlockReader reader(volume, blockSize, std::move(hooks));
  readerSeen = &reader;

  // Whatever ends the scan, the reader thread is joined before any ending
  // call, so no progress can follow the end, and the figures are kept.
  struct TFinish {
    TBlockReader& reader;
    TPictureStorage& storage;
    TScanSummary& summary;
    const std::unique_ptr<TDeepPass>& deepPass;
    ~TFinish() {
      reader.Stop();
      summary.bytesRead = reader.BytesRead();
      summary.unreadable = reader.UnreadableRanges();
      // What the second pass could not read, though the first could.
      if (deepPass)
        for (const TUnreadableRange& r : deepPass->Unreadable())
          AddUnreadable(summary.unreadable, r.offset, r.length);
      summary.leftOutByFilter = storage.LeftOutByFilter();
      summary.metadataUnreadable = storage.MetadataUnreadable();
    }
  } finish{reader, storage, summary_, deepPass_};

  reader.Start();
  RunPictureLoop(reader, picture, storage, AbortRequested, carveLog_.get());
  if (options_.Deep && !AbortRequested.load()) {
    // The reader's buffers go before the second pass reads on its own.
    reader.Release();
    deepPass_ = std::make_unique<TDeepPass>(volume, *carveLog_, storage, AbortRequested);
    deepPass_->UseClusterMaps(&*clusterMaps);
    // The residue is complete: the sizes it records bound the rebuilds.
    std::vector<TPictureSpan> standard;
    for (const TSavedFile& file : carveLog_->Saved())
      standard.push_back(CarveSpan(carveLog_->Carves()[file.carve]));
    deepPass_->UseRecordedSizes(RecordedFileSizes(residueScanner.Residue(), volume, standard));
    deepPass_->OnChecked([this](size_t checked, size_t total) {
      deepChecked_ = checked;
      deepTotal_ = total;
      Synchronize(&TRecoveryThread::ShowProgress);
    });
    deepPass_->Run();
    deepPass_->UseClusterMaps(nullptr);
    deepChecked_ = deepTotal_ = 0;
  }
  reader.Stop();
  if (!AbortRequested.load()) RestoreNames(volume, residueScanner.TakeResidue());
}

void TRecoveryThread::RestoreNames(IVolume& volume, TDirResidue residue) {
  std::vector<TSavedForNaming> saved;
  for (const TSavedFile& file : carveLog_->Saved()) {
    const TCarveRecord& carve = carveLog_->Carves()[file.carve];
    saved.push_back(TSavedForNaming{carve.savedNumber, file.path, CarveSpan(carve)});
  }
  if (deepPass_)
    for (const TReportEntry& entry : deepPass_->Saved()) {
      if (entry.pieces.empty()) continue;
      uint64_t size = 0;
      for (const TByteRange& piece : entry.pieces) size += piece.length;
      saved.push_back(TSavedForNaming{entry.number, entry.path,
                                      TPictureSpan{entry.pieces[0].offset, size, true}});
    }
  std::vector<TPictureSpan> spans;
  for (const TSavedForNaming& picture : saved) spans.push_back(picture.span);
  const std::unique_ptr<TNameIndex> index = BuildNameIndex(std::move(residue), volume, spans);
  if (!index) return;
  originals_ = NameSavedPictures(*index, saved, options_.OriginalNames, options_.OutputFolder,
                                 options_.OutputOwner);
  for (const TSavedForNaming& picture : saved) namedPaths_[picture.number] = picture.path;
}

void TRecoveryThread::CollectRecords() {
  report_.clear();
  if (deepPass_) {
    const TDeepCounts& counts = deepPass_->Counts();
    summary_.deep = true;
    summary_.wideStartPictures = counts.wideStart;
    summary_.picturesRebuilt = counts.rebuilt;
    summary_.picturesGivenUp = counts.givenUp;
    summary_.givenUpAtLimit = counts.givenUpAtLimit;
    summary_.filmFramesSkipped = counts.filmSkipped;
    summary_.rebuildSkipped = counts.rebuildSkipped;
  }
  if (!options_.Report || !carveLog_) return;
  for (const TSavedFile& saved : carveLog_->Saved()) {
    const TCarveRecord& carve = carveLog_->Carves()[saved.carve];
    TReportEntry entry{carve.savedNumber, saved.path, TFoundHow::Standard,
                       {TByteRange{carve.start, carve.end - carve.start}}, "ok", carve.start, {}};
    if (deepPass_) {
      const auto status = deepPass_->StandardStatus().find(carve.savedNumber);
      if (status != deepPass_->StandardStatus().end()) entry.status = status->second;
    }
    report_.push_back(std::move(entry));
  }
  if (deepPass_) {
    report_.insert(report_.end(), deepPass_->Saved().begin(), deepPass_->Saved().end());
    report_.insert(report_.end(), deepPass_->GivenUp().begin(), deepPass_->GivenUp().end());
  }
  for (TReportEntry& entry : report_) {
    const auto named = namedPaths_.find(entry.number);
    if (named != namedPaths_.end()) entry.path = named->second;
    const auto original = originals_.find(entry.number);
    if (original != originals_.end()) entry.original = original->second;
  }
}

void TRecoveryThread::SyncOutputFolder() {
  const std::string& folder = options_.OutputFolder;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw EOutputFailed(folder, errno);
  const int result = ::syncfs(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) throw EOutputFailed(folder, error);
}

}  // namespace bw
