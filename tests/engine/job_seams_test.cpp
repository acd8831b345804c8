// How front ends meet the job: the synchronizer contract (calls run on the
// front end's thread, Close releases them, errors go back to the worker),
// destroying a job that waits in a synchronised call, and the conversions
// from the Settings page's controls to the job's options.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/queued_synchronizer.h"
#include "job_fakes.h"

namespace bw::test {
namespace {

// Runs the front end's queue until the condition holds.
template <typename TCondition>
void PumpUntil(TQueuedSynchronizer& sync, TCondition done) {
  while (!done()) {
    sync.RunPending();
    std::this_thread::yield();
  }
}

TEST(QueuedSynchronizer, CallsRunOnTheFrontEndsThreadAndErrorsReturnToTheWorker) {
  TQueuedSynchronizer sync;
  const std::thread::id frontEnd = std::this_thread::get_id();
  std::thread::id ranOn;
  std::atomic<int> stage{0};
  std::string caught;
  std::thread worker([&] {
    EXPECT_TRUE(sync.Synchronize([&] { ranOn = std::this_thread::get_id(); }));
    stage = 1;
    try {
      sync.Synchronize([] { throw std::runtime_error("the box could not be shown"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    stage = 2;
  });
  PumpUntil(sync, [&] { return stage == 2; });
  worker.join();
  EXPECT_EQ(ranOn, frontEnd);
  EXPECT_EQ(caught, "the box could not be shown");
  // On the front end's own thread a call runs at once.
  bool direct = false;
  EXPECT_TRUE(sync.Synchronize([&] { direct = true; }));
  EXPECT_TRUE(direct);
}

TEST(QueuedSynchronizer, CloseReleasesWaitingAndLaterCallsWithoutRunningThem) {
  TQueuedSynchronizer sync;
  std::atomic<bool> returned{false};
  bool ran = false, result = true;
  std::thread worker([&] {
    result = sync.Synchronize([&] { ran = true; });
    returned = true;
  });
  while (sync.PendingCount() == 0) std::this_thread::yield();
  sync.Close();
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
  std::thread later([&] { result = sync.Synchronize([&] { ran = true; }); });
  later.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
}

// A job over an empty 8 MiB volume whose calls go through a queued
// synchronizer that the test serves (or not) as the front end.
struct TQueuedJobRig {
  TQueuedJobRig() {
    view.checkSynchronized = false;
    opener.bytes.assign(8 << 20, 0);
  }
  std::unique_ptr<TRecoveryThread> MakeJob() {
    TRecoveryOptions options;
    options.SourcePath = "/images/card.img";
    options.OutputFolder = out.Folder();
    options.BlockSize = 128 * 1024;
    auto job = std::make_unique<TRecoveryThread>(
        TRecoveryServices{sync, view, opener, shell, power, {}}, options);
    job->SetOnFinished([this] { finished = true; });
    return job;
  }
  TRecordingSynchronizer unused;
  TRecordingView view{unused};
  TQueuedSynchronizer sync;
  TFakeOpener opener;
  TRecordingShell shell;
  TRecordingPower power;
  TTempFolder out;
  std::atomic<bool> finished{false};
};

TEST(RecoveryJobLifetime, DestroyingAJobThatWaitsInASynchronisedCallDoesNotHang) {
  // The front end closes its synchronizer and destroys the job on its own
  // thread while the job waits for its first call (the view is never served).
  TQueuedJobRig rig;
  auto job = rig.MakeJob();
  job->Start();
  while (rig.sync.PendingCount() == 0) std::this_thread::yield();

  rig.sync.Close();
  job.reset();  // joins
  EXPECT_TRUE(rig.finished);
  EXPECT_EQ(rig.power.powerOffs, 0);
  EXPECT_TRUE(rig.shell.opened.empty());
}

TEST(RecoveryJobLifetime, StopRequestEndsARunningScanAsAborted) {
  TQueuedJobRig rig;
  auto job = rig.MakeJob();
  // Stop once the scan has started; the front end keeps serving its calls.
  rig.view.onProgress = [&](const TProgressReport&) { job->RequestStop(); };
  job->Start();
  PumpUntil(rig.sync, [&] { return rig.finished.load(); });
  job->Join();
  EXPECT_TRUE(job->StopRequested());
  EXPECT_EQ(job->Summary().ending, TScanEnding::Aborted);
  EXPECT_TRUE(rig.shell.opened.empty());
}

// A job's message box may leave the window usable: the job waits, after its
// synchronised call, until the box is closed, or until the front end has
// dropped the box without closing it (its window went away).
TEST(RecoveryJobLifetime, AJobWaitsForItsMessageBoxToCloseOrDisappear) {
  for (const bool dropInsteadOfClose : {false, true}) {
    SCOPED_TRACE(dropInsteadOfClose ? "dropped" : "closed");
    TRecordingSynchronizer unused;
    TRecordingView view(unused);
    view.checkSynchronized = false;
    view.holdBoxes = true;
    TQueuedSynchronizer sync;
    TFakeOpener opener;
    opener.result = TOpenResult::OpenFailed;
    opener.error = EACCES;
    TRecordingShell shell;
    TRecordingPower power;
    TTempFolder out;
    TRecoveryOptions options;
    options.SourcePath = "/images/card.img";
    options.OutputFolder = out.Folder();
    TRecoveryThread job(TRecoveryServices{sync, view, opener, shell, power, {}}, options);
    std::atomic<bool> finished{false};
    job.SetOnFinished([&] { finished = true; });
    job.Start();
    PumpUntil(sync, [&] { return static_cast<bool>(view.heldBox); });
    // The box is open: the job has made its end call and waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sync.RunPending();
    EXPECT_FALSE(finished);
    EXPECT_EQ(view.calls.back(), "message Important notice.");
    if (dropInsteadOfClose)
      view.heldBox = nullptr;
    else
      view.heldBox();
    job.Join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(job.Summary().ending, TScanEnding::Failed);
  }
}

TEST(RecoveryOptions, SettingsControlsBecomeTheJobsFilterAndSortMode) {
  struct TFilterCase {
    bool camera, software;
    uint8_t byte;
  } const filters[] = {{false, false, 1}, {true, false, 2}, {false, true, 4}, {true, true, 6}};
  for (const TFilterCase& c : filters)
    EXPECT_EQ(static_cast<uint8_t>(OriginFilterFromChecks(c.camera, c.software)), c.byte)
        << c.camera << c.software;
  for (int index = 0; index <= 3; ++index)
    EXPECT_EQ(static_cast<int>(SortModeFromItemIndex(index)), index);
  for (int index : {-1, 4, 100})
    EXPECT_THROW(SortModeFromItemIndex(index), std::out_of_range) << index;
}

}  // namespace
}  // namespace bw::test
