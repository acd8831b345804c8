// The recovery job from start to end over in-memory volumes: how each kind of
// scan ends, what the front end is told and in which order, and which
// pictures land in the output folder.
#include "engine/recovery_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/block_reader.h"
#include "file_size_limit.h"
#include "job_fakes.h"
#include "laid_out_volume.h"

namespace bw::test {
namespace {

namespace fs = std::filesystem;

// The block size every job here reads in. The volume is eight such blocks, with pictures inside
// blocks, across block ends and near the end.
constexpr uint32_t kBlock = 128 * 1024;
// Eight blocks; pictures inside blocks, across two block ends and at the end.
const std::vector<size_t> kOffsets = {1000, kBlock - 3000, 3 * kBlock - 17, 5 * kBlock + 500,
                                      8 * kBlock - 9000};

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The fixture keeps the memory volume in `volume_` so tests can count its reads or add bad ranges
// after lending it to the fake opener.
class RecoveryJob : public ::testing::Test {
 protected:
  // Makes a job that writes to the temporary folder plus an optional subfolder and reads in kBlock
  // steps. Each call replaces `volume_` and the opener's volume.
  std::unique_ptr<TRecoveryThread> PrepareJob(const TLaidOutVolume& laid,
                                              const std::string& subfolder = {}) {
    volume_ = std::make_shared<TMemoryVolume>(laid.bytes);
    rig_.opener.volume = std::make_unique<TLentVolume>(volume_);
    return rig_.MakeJob(out_.Folder() + subfolder, [](TRecoveryOptions& o) { o.BlockSize = kBlock; });
  }
  // Drops progress entries so that call-order expectations don't depend on how many progress
  // reports were sent.
  std::vector<std::string> Calls() const { return rig_.view.CallsWithoutProgress(); }

  TTempFolder out_;
  TJobRig rig_;
  std::shared_ptr<TMemoryVolume> volume_;
  TLaidOutVolume laid_ = LayOutPictures(8 * kBlock, kOffsets);
};

// The first two calls of every job that gets as far as opening its source.
const std::vector<std::string> kStarted = {"started", "status Recovering..."};

std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Start runs the job on its own thread and Join waits for it. Pictures are numbered in offset
// order from 1, and the folder holds exactly those five files.
TEST_F(RecoveryJob, CompletedScanSavesEveryPictureByteForByteThenOpensFolderAndDonation) {
  auto job = PrepareJob(laid_);
  job->Start();  // on its own thread, as the front ends run it
  job->Join();

  ASSERT_EQ(job->Summary().ending, TScanEnding::Completed) << job->Summary().failure;
  EXPECT_EQ(job->RestoredCount.load(), static_cast<int32_t>(kOffsets.size()));
  for (size_t i = 0; i < laid_.pictures.size(); ++i)
    EXPECT_EQ(ReadFile(out_.Path() / (std::to_string(i + 1) + ".jpg")), laid_.pictures[i]) << i + 1;
  EXPECT_EQ(std::distance(fs::directory_iterator(out_.Path()), {}),
            static_cast<long>(kOffsets.size()));

  EXPECT_EQ(Calls(), Then(kStarted, {"status Recovery completed", "ended completed", "donation"}));
  // A completed scan opens the output folder once and doesn't power off.
  EXPECT_EQ(rig_.shell.opened, std::vector<std::string>{out_.Folder()});
  EXPECT_EQ(rig_.power.powerOffs, 0);

  // Progress: 0 at the start, one step per block, 100 at the end.
  const auto& reports = rig_.view.reports;
  // There is one report at the start, one per block and one at the end. Each block adds 100 / 8 =
  // 12.5 percent, so report 8 follows the last block at 100 with 8 × 128 KiB read.
  ASSERT_GE(reports.size(), 1 + 8 + 1u);
  EXPECT_EQ(reports.front().barPosition, 0);
  EXPECT_NEAR(static_cast<double>(reports[1].recoveryProgress), 12.5, 1e-9);
  EXPECT_NEAR(static_cast<double>(reports[8].recoveryProgress), 100, 1e-9);
  EXPECT_EQ(reports[8].bytesRead, 8u * kBlock);
  EXPECT_EQ(reports.back().barPosition, 100);
  EXPECT_EQ(job->Summary().bytesRead, 8u * kBlock);
  EXPECT_EQ(job->Summary().volumeSize, 8u * kBlock);
}

// The front end's checks opened the drive: the job scans that volume and
// opens nothing itself.
TEST_F(RecoveryJob, AVolumeHandedOverIsScannedWithoutOpeningTheSourceAgain) {
  // The opener is set to fail, and the volume goes to MakeJob as its third argument instead.
  // Execute runs the job on the calling thread.
  rig_.opener.result = TOpenResult::OpenFailed;  // an open would fail the scan
  rig_.opener.error = EACCES;
  auto job = rig_.MakeJob(
      out_.Folder(), [](TRecoveryOptions& o) { o.BlockSize = kBlock; },
      std::make_unique<TMemoryVolume>(laid_.bytes));
  job->Execute();
  ASSERT_EQ(job->Summary().ending, TScanEnding::Completed) << job->Summary().failure;
  EXPECT_EQ(job->RestoredCount.load(), static_cast<int32_t>(kOffsets.size()));
  EXPECT_TRUE(rig_.opener.openedPaths.empty());
}

TEST_F(RecoveryJob, ShutdownIsReadAtTheEndAndReplacesFolderAndDonation) {
  struct TCase {
    bool atStart;
    bool atEnd;
  };
  // The cases are ticked then kept, unticked then ticked, and ticked then unticked. The value set
  // in the end callback decides the ending: powering off replaces both opening the folder and the
  // donation call.
  for (const TCase c : {TCase{true, true}, TCase{false, true}, TCase{true, false}}) {
    SCOPED_TRACE(std::to_string(c.atStart) + "->" + std::to_string(c.atEnd));
    TJobRig rig;
    rig.opener.volume = std::make_unique<TMemoryVolume>(laid_.bytes);
    TTempFolder out;
    auto job = rig.MakeJob(out.Folder(), [](TRecoveryOptions& o) { o.BlockSize = kBlock; });
    job->ShutdownWhenDone = c.atStart;
    // Ticked or unticked while the scan runs, before its end.
    rig.view.onEnded = [&] { job->ShutdownWhenDone = c.atEnd; };
    job->Execute();

    EXPECT_EQ(rig.power.powerOffs, c.atEnd ? 1 : 0);
    EXPECT_EQ(rig.shell.opened.size(), c.atEnd ? 0u : 1u);
    const auto calls = rig.view.CallsWithoutProgress();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "donation"), c.atEnd ? 0 : 1);
  }
}

// The cancel is raised from the progress callback once four blocks are read. Pictures found before
// it stay, which is at least two and fewer than all five. ShutdownWhenDone is ignored because the
// scan didn't complete.
TEST_F(RecoveryJob, CancelDuringTheScanKeepsSavedPicturesAndEndsAborted) {
  auto job = PrepareJob(laid_);
  job->ShutdownWhenDone = true;
  rig_.view.onProgress = [&](const TProgressReport& p) {
    if (p.bytesRead >= 4u * kBlock) job->AbortRequested = true;
  };
  job->Execute();

  EXPECT_EQ(job->Summary().ending, TScanEnding::Aborted);
  const int32_t saved = job->RestoredCount.load();
  EXPECT_GE(saved, 2);
  EXPECT_LT(saved, static_cast<int32_t>(kOffsets.size()));
  EXPECT_EQ(std::distance(fs::directory_iterator(out_.Path()), {}), saved);
  EXPECT_EQ(Calls(), Then(kStarted, {"status Operation aborted.", "ended aborted"}));
  // The bar drops to 0 and nothing moves it after the end.
  EXPECT_EQ(rig_.view.calls.back(), "ended aborted");
  EXPECT_EQ(rig_.view.reports.back().barPosition, 0);
  EXPECT_TRUE(rig_.shell.opened.empty());
  EXPECT_EQ(rig_.power.powerOffs, 0);
}

// A cancel raised before Execute still lets at least one whole block be read, yet nothing is
// saved.
TEST_F(RecoveryJob, CancelBeforeTheFirstBlockStillReadsItThenAborts) {
  auto job = PrepareJob(laid_);
  job->AbortRequested = true;
  job->Execute();

  EXPECT_EQ(job->Summary().ending, TScanEnding::Aborted);
  EXPECT_GE(volume_->ReadCalls(), 1u);
  EXPECT_GE(job->Summary().bytesRead, kBlock);
  EXPECT_EQ(job->RestoredCount.load(), 0);
  EXPECT_EQ(Calls(), Then(kStarted, {"status Operation aborted.", "ended aborted"}));
}

TEST_F(RecoveryJob, OpenFailuresEndFailedWithTheirSentenceAndTheCause) {
  struct TCase {
    TOpenResult result;
    int error;
    std::string sentence;
    bool hint;
  };
  // EACCES is the only case expected to carry a hint. Each case is run with ShutdownWhenDone set,
  // yet a failed scan neither powers off nor opens the folder.
  const TCase cases[] = {
      {TOpenResult::OpenFailed, EACCES, "Please check the disk. The drive can't be read!", true},
      {TOpenResult::OpenFailed, ENOENT, "Please check the disk. The drive can't be read!", false},
      {TOpenResult::NoMedium, ENOMEDIUM, "Please insert a disk. The drive is empty!", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.error);
    TJobRig rig;
    rig.opener.result = c.result;
    rig.opener.error = c.error;
    TTempFolder out;
    auto job = rig.MakeJob(out.Folder());
    job->ShutdownWhenDone = true;
    job->Execute();

    EXPECT_EQ(job->Summary().ending, TScanEnding::Failed);
    EXPECT_EQ(rig.view.CallsWithoutProgress(),
              Then(kStarted, {"status Operation aborted.", "status Recovery failed",
                              "ended failed", "message Important notice."}));
    // The end call carries the text of the box.
    EXPECT_EQ(rig.view.endFailure, rig.view.messageText);
    // rfind at position 0 checks a prefix: the sentence, a newline, then the errno text.
    EXPECT_EQ(rig.view.messageText.rfind(c.sentence + "\n" + std::strerror(c.error), 0), 0u)
        << rig.view.messageText;
    // The hint depends on who runs the job.
    const char* hint = ::geteuid() == 0 ? "even to the administrator" : "disk group";
    EXPECT_EQ(rig.view.messageText.find(hint) != std::string::npos, c.hint);
    EXPECT_EQ(rig.power.powerOffs, 0);
    EXPECT_TRUE(rig.shell.opened.empty());
  }
}

// With no source path, the one-character DriveLetter goes through the rig's resolver, and the path
// it returns is opened. NoMedium stops the job right after the open.
TEST_F(RecoveryJob, DriveLetterIsResolvedWhenNoPathIsSet) {
  rig_.opener.result = TOpenResult::NoMedium;
  auto job = rig_.MakeJob(out_.Folder(), [&](TRecoveryOptions& o) {
    o.SourcePath.clear();
    o.DriveLetter = "E";
  });
  job->Execute();
  EXPECT_EQ(rig_.resolvedLetters, std::vector<char>{'E'});
  EXPECT_EQ(rig_.opener.openedPaths, std::vector<std::string>{"/dev/fake"});

  // An unknown letter cannot be opened.
  TJobRig unknown;
  // With no mapping for any letter, the job ends Failed without trying any open.
  unknown.devicePathForLetters.clear();
  auto second = unknown.MakeJob(out_.Folder(), [&](TRecoveryOptions& o) {
    o.SourcePath.clear();
    o.DriveLetter = "Q";
  });
  second->Execute();
  EXPECT_EQ(second->Summary().ending, TScanEnding::Failed);
  EXPECT_TRUE(unknown.opener.openedPaths.empty());
}

TEST_F(RecoveryJob, WithoutPathALetterOtherThanOneCharacterDoesNothing) {
  // Without a source path, an empty letter or one of two characters makes the job return at once:
  // no view call, no open, ending NotRun.
  for (const std::string letter : {"", "DE"}) {
    TJobRig rig;
    auto job = rig.MakeJob(out_.Folder(), [&](TRecoveryOptions& o) {
      o.SourcePath.clear();
      o.DriveLetter = letter;
    });
    job->Execute();
    EXPECT_TRUE(rig.view.calls.empty());
    EXPECT_TRUE(rig.opener.openedPaths.empty());
    EXPECT_EQ(job->Summary().ending, TScanEnding::NotRun);
  }
}

TEST_F(RecoveryJob, FailedWriteEndsFailedRemovesThePartialFileAndKeepsEarlierPictures) {
  // The third picture is larger than the disk allows.
  TLaidOutVolume laid = LayOutPictures(8 * kBlock, {1000, 20000});
  // A third picture with 60000 data bytes is copied in at block 3, so it can't be written under
  // the 20000-byte limit set below.
  TFakeJpegRecipe big;
  big.dataSize = 60000;
  big.seed = 99;
  const std::vector<uint8_t> third = FakeJpeg(big);
  std::memcpy(laid.bytes.data() + 3 * kBlock, third.data(), third.size());
  auto job = PrepareJob(laid);
  job->ShutdownWhenDone = true;
  {
    TFileSizeLimit limit(20000);
    job->Execute();
  }
  // The job ends Failed with two pictures saved. The partial 3.jpg is removed, and the message
  // names the cause and the file. Neither power-off, folder nor donation follows.
  EXPECT_EQ(job->Summary().ending, TScanEnding::Failed);
  EXPECT_EQ(job->RestoredCount.load(), 2);
  EXPECT_TRUE(fs::exists(out_.Path() / "2.jpg"));
  EXPECT_FALSE(fs::exists(out_.Path() / "3.jpg"));
  EXPECT_EQ(std::distance(fs::directory_iterator(out_.Path()), {}), 2);
  EXPECT_NE(rig_.view.messageText.find("can't be saved"), std::string::npos);
  EXPECT_NE(rig_.view.messageText.find(std::strerror(EFBIG)), std::string::npos);
  EXPECT_NE(rig_.view.messageText.find("3.jpg"), std::string::npos);
  EXPECT_EQ(rig_.power.powerOffs, 0);
  EXPECT_TRUE(rig_.shell.opened.empty());
  const auto calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "donation"), 0);
}

TEST_F(RecoveryJob, OutputFolderThatCannotBeCreatedFailsTheScanBeforeReading) {
  // A regular file named "file" blocks the output path, so creating the folder fails with ENOTDIR.
  std::ofstream(out_.Path() / "file") << "x";
  auto job = PrepareJob(laid_, "file/pictures/");
  job->Execute();
  EXPECT_EQ(job->Summary().ending, TScanEnding::Failed);
  EXPECT_EQ(job->RestoredCount.load(), 0);
  EXPECT_NE(rig_.view.messageText.find(std::strerror(ENOTDIR)), std::string::npos);
  // Known before the first block is read, not after a whole scan.
  EXPECT_EQ(job->Summary().bytesRead, 0u);
}

TEST_F(RecoveryJob, UnreadableSectorIsReportedAndTheScanGoesOn) {
  auto job = PrepareJob(laid_);
  // 512 unreadable bytes at 2 × 131072 + 4096 = 266240. They touch no picture, so all five are
  // still saved.
  volume_->AddBadRange(2 * kBlock + 4096, 512);
  job->Execute();

  ASSERT_EQ(job->Summary().ending, TScanEnding::Completed) << job->Summary().failure;
  EXPECT_EQ(job->RestoredCount.load(), static_cast<int32_t>(kOffsets.size()));
  ASSERT_EQ(job->Summary().unreadable.size(), 1u);
  EXPECT_EQ(job->Summary().unreadable[0].offset, 2u * kBlock + 4096);
  EXPECT_EQ(job->Summary().unreadable[0].length, 512u);
  // The front end hears of it as it is found, before the scan ends.
  const auto calls = Calls();
  // The view gets "unreadable 266240+512" as a call of its own, and it must come before the
  // completion status.
  const auto shown = std::find(calls.begin(), calls.end(),
                               "unreadable " + std::to_string(2 * kBlock + 4096) + "+512");
  ASSERT_NE(shown, calls.end());
  EXPECT_LT(shown - calls.begin(),
            std::find(calls.begin(), calls.end(), "status Recovery completed") - calls.begin());
}

TEST_F(RecoveryJob, DeviceThatDisappearsFailsTheScanAlsoAfterCancel) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled);
    TJobRig rig;
    auto volume = std::make_unique<TMemoryVolume>(laid_.bytes);
    // The uncancelled run fails from block 3 on, after pictures were saved. The cancelled run
    // fails from the first read, and the device failure still wins over the cancel.
    volume->FailFrom(cancelled ? 0 : 3 * kBlock, ENODEV);
    rig.opener.volume = std::move(volume);
    TTempFolder out;
    auto job = rig.MakeJob(out.Folder(), [](TRecoveryOptions& o) { o.BlockSize = kBlock; });
    job->AbortRequested = cancelled;
    job->Execute();

    EXPECT_EQ(job->Summary().ending, TScanEnding::Failed);
    EXPECT_NE(rig.view.messageText.find("stopped responding"), std::string::npos);
    EXPECT_NE(rig.view.messageText.find("/images/card.img"), std::string::npos);
    const auto calls = rig.view.CallsWithoutProgress();
    ASSERT_GE(calls.size(), 2u);
    // The end call comes second to last and the message box comes last; the message names the
    // source "/images/card.img".
    EXPECT_EQ(calls[calls.size() - 2], "ended failed");
    EXPECT_EQ(calls.back(), "message Important notice.");
    EXPECT_TRUE(rig.shell.opened.empty());
    if (!cancelled) {
      EXPECT_GE(job->RestoredCount.load(), 2);  // pictures before it stay
    }
  }
}

// Reads fail with `error` once a read has reached the volume's end: a drive
// that goes away, or a sector that starts failing, between the two passes
// of a deep scan.
class TFailsAfterFirstPass : public TLentVolume {
 public:
  // Reads that overlap [from, from + length) fail with `error`, but only after some successful
  // read has reached the end of the volume.
  TFailsAfterFirstPass(std::shared_ptr<IVolume> volume, int error, uint64_t from, uint64_t length)
      : TLentVolume(std::move(volume)), error_(error), from_(from), length_(length) {}
  TReadResult ReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    return Fails(offset, n) ? TReadResult{0, error_} : Seen(TLentVolume::ReadAt(offset, buffer, n), offset);
  }
  TReadResult RetryReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    return Fails(offset, n) ? TReadResult{0, error_}
                            : Seen(TLentVolume::RetryReadAt(offset, buffer, n), offset);
  }

 private:
  // This is a half-open overlap test. With from 0 and length 512, any read at offset 0 fails once
  // armed, while a read at 512 doesn't.
  bool Fails(uint64_t offset, size_t n) const {
    return firstPassDone_ && offset < from_ + length_ && from_ < offset + n;
  }
  // Arms the failure when a successful read ends at or past the volume's size, which happens as
  // the first pass reads its last block.
  TReadResult Seen(TReadResult r, uint64_t offset) {
    if (r.error == 0 && offset + r.count >= Size()) firstPassDone_ = true;
    return r;
  }
  int error_;
  uint64_t from_, length_;
  std::atomic<bool> firstPassDone_{false};  // the second pass reads on several threads
};

// The range covers every offset of the volume, so every read after the first pass fails. The deep
// scan must then end Failed with the same "stopped responding" text as a default scan, with no
// folder and no power-off.
TEST_F(RecoveryJob, DeepScanOfADriveThatDisappearsAfterTheFirstPassFailsAsTheDefaultScanDoes) {
  for (const int error : {ENXIO, ENODEV}) {
    SCOPED_TRACE(error);
    TJobRig rig;
    rig.opener.volume = std::make_unique<TFailsAfterFirstPass>(
        std::make_shared<TMemoryVolume>(laid_.bytes), error, 0, ~uint64_t{0} / 2);
    TTempFolder out;
    auto job = rig.MakeJob(out.Folder(), [](TRecoveryOptions& o) {
      o.BlockSize = kBlock;
      o.Deep = true;
    });
    job->ShutdownWhenDone = true;
    job->Execute();

    EXPECT_EQ(job->Summary().ending, TScanEnding::Failed);
    EXPECT_NE(rig.view.messageText.find("stopped responding"), std::string::npos)
        << rig.view.messageText;
    EXPECT_TRUE(rig.shell.opened.empty());
    EXPECT_EQ(rig.power.powerOffs, 0);
  }
}

// Only the first 512 bytes fail, and only in the second pass. The scan still completes, the
// summary holds exactly that range, every report entry is "ok" and all five pictures are saved.
TEST_F(RecoveryJob, SectorsOnlyTheDeepPassCannotReadAreInTheSummary) {
  TJobRig rig;
  // The boot sector, which only the second pass reads again.
  rig.opener.volume = std::make_unique<TFailsAfterFirstPass>(
      std::make_shared<TMemoryVolume>(laid_.bytes), EIO, 0, 512);
  TTempFolder out;
  auto job = rig.MakeJob(out.Folder(), [](TRecoveryOptions& o) {
    o.BlockSize = kBlock;
    o.Deep = true;
    o.Report = true;
  });
  job->Execute();

  ASSERT_EQ(job->Summary().ending, TScanEnding::Completed) << job->Summary().failure;
  EXPECT_EQ(job->Summary().unreadable, (std::vector<TUnreadableRange>{{0, 512}}));
  for (const TReportEntry& entry : job->Report()) EXPECT_EQ(entry.status, "ok") << entry.path;
  EXPECT_EQ(job->RestoredCount.load(), static_cast<int32_t>(kOffsets.size()));
}

// Memory runs out while the third block is read.
class TOutOfMemoryVolume : public TLentVolume {
 public:
  using TLentVolume::TLentVolume;
  // Reads from the third block on throw bad_alloc instead of returning an error.
  TReadResult ReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    if (offset >= 2 * kBlock) throw std::bad_alloc();
    return TLentVolume::ReadAt(offset, buffer, n);
  }
};

// The bad_alloc thrown by the volume ends the scan Failed with a "not enough memory" message and
// no folder opened.
TEST_F(RecoveryJob, OutOfMemoryFailsTheScan) {
  rig_.opener.volume =
      std::make_unique<TOutOfMemoryVolume>(std::make_shared<TMemoryVolume>(laid_.bytes));
  auto job = rig_.MakeJob(out_.Folder(), [](TRecoveryOptions& o) { o.BlockSize = kBlock; });
  job->Execute();
  EXPECT_EQ(job->Summary().ending, TScanEnding::Failed);
  EXPECT_NE(rig_.view.messageText.find("not enough memory"), std::string::npos)
      << rig_.view.messageText;
  EXPECT_TRUE(rig_.shell.opened.empty());
}

// Both jobs write the same pictures into one folder. Every name of the second job is taken, so
// each of its files gets " (2)" while the first job's files stay as they were.
TEST_F(RecoveryJob, SecondScanIntoTheSameFolderKeepsTheFirstScansFiles) {
  PrepareJob(laid_)->Execute();
  auto second = PrepareJob(laid_);
  second->Execute();
  ASSERT_EQ(second->Summary().ending, TScanEnding::Completed);
  EXPECT_EQ(second->RestoredCount.load(), static_cast<int32_t>(kOffsets.size()));
  EXPECT_EQ(ReadFile(out_.Path() / "1.jpg"), laid_.pictures[0]);
  EXPECT_EQ(ReadFile(out_.Path() / "1 (2).jpg"), laid_.pictures[0]);
  EXPECT_EQ(ReadFile(out_.Path() / "5 (2).jpg"), laid_.pictures[4]);
}

// A one-block volume with no pictures still completes and opens the output folder once.
TEST_F(RecoveryJob, EmptyVolumeCompletesWithNothingSaved) {
  auto job = PrepareJob(LayOutPictures(kBlock, {}));
  job->Execute();
  EXPECT_EQ(job->Summary().ending, TScanEnding::Completed);
  EXPECT_EQ(job->RestoredCount.load(), 0);
  EXPECT_EQ(rig_.shell.opened.size(), 1u);
}

}  // namespace
}  // namespace bw::test
