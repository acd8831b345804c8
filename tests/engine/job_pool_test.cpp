// The job pool: every job once, in the order asked for on one worker; the
// lowest-numbered failure comes back to the caller after every thread has
// stopped; a stop request skips what has not started.
#include "engine/job_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bw {
namespace {

TEST(JobPool, EveryJobRunsOnceOnAWorkerOfItsOwn) {
  for (const size_t workers : {1u, 2u, 4u, 7u}) {
    for (const size_t count : {0u, 1u, 3u, 200u}) {
      TJobPool pool(workers);
      ASSERT_EQ(pool.Workers(), workers);
      std::vector<std::atomic<int>> runs(count);
      std::vector<std::atomic<int>> busy(workers);  // jobs running on each worker now
      std::atomic<bool> shared{false};
      pool.Run(count, [&](size_t job, size_t worker) {
        ASSERT_LT(worker, workers);
        if (busy[worker].fetch_add(1) != 0) shared = true;
        ++runs[job];
        busy[worker].fetch_sub(1);
      });
      for (size_t job = 0; job < count; ++job)
        EXPECT_EQ(runs[job].load(), 1) << workers << " workers, job " << job;
      EXPECT_FALSE(shared) << "two jobs at once on worker state";
    }
  }
  EXPECT_GE(TJobPool().Workers(), 1u);
  EXPECT_EQ(TJobPool().Workers(), OnlineProcessors());
}

TEST(JobPool, OneWorkerRunsTheJobsInOrderOnTheCallingThread) {
  TJobPool pool(1);
  std::vector<size_t> order;
  const std::thread::id caller = std::this_thread::get_id();
  pool.Run(50, [&](size_t job, size_t worker) {
    EXPECT_EQ(worker, 0u);
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(job);
  });
  ASSERT_EQ(order.size(), 50u);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

// Job 3 fails late, job 7 early: the caller gets job 3's failure, as a run in
// order would, and only once every job started has ended.
TEST(JobPool, TheLowestNumberedFailureIsRethrownAfterAllHaveStopped) {
  for (const size_t workers : {1u, 2u, 4u}) {
    TJobPool pool(workers);
    std::atomic<int> running{0};
    std::atomic<bool> jobsBelowThreeRan[3] = {false, false, false};
    try {
      pool.Run(1000, [&](size_t job, size_t) {
        ++running;
        struct TLeave {
          std::atomic<int>& running;
          ~TLeave() { --running; }
        } leave{running};
        if (job < 3) jobsBelowThreeRan[job] = true;
        if (job == 3) {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          throw std::runtime_error("job 3");
        }
        if (job == 7) throw std::runtime_error("job 7");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "job 3") << workers << " workers";
    }
    EXPECT_EQ(running.load(), 0);
    for (const std::atomic<bool>& ran : jobsBelowThreeRan) EXPECT_TRUE(ran.load());
  }
}

TEST(JobPool, JobsBehindAFailureAreSkipped) {
  TJobPool pool(4);
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.Run(1000,
                        [&](size_t job, size_t) {
                          ++ran;
                          if (job == 0) throw std::runtime_error("gone");
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }),
               std::runtime_error);
  EXPECT_LT(ran.load(), 100);
}

TEST(JobPool, AStopRequestSkipsTheJobsNotStartedAndReturns) {
  for (const size_t workers : {1u, 3u}) {
    TJobPool pool(workers);
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<size_t> ran;
    pool.Run(
        1000,
        [&](size_t job, size_t) {
          {
            const std::lock_guard guard(lock);
            ran.push_back(job);
          }
          if (job == 10) stop = true;
        },
        [&] { return stop.load(); });
    // Jobs 0 to 10 ran; each other worker may have started one more.
    EXPECT_LE(ran.size(), 11 + workers - 1) << workers;
    for (size_t job = 0; job <= 10; ++job)
      EXPECT_NE(std::find(ran.begin(), ran.end(), job), ran.end()) << job;
  }
}

}  // namespace
}  // namespace bw
