/*
 * Works out how many threads a pool gets, and runs one batch of jobs on them. The calling thread
 * acts as worker 0 and each started thread takes a higher number; all draw job numbers from one
 * shared counter. A throw records its job number under a lock, keeping only the lowest, and that
 * number also stops higher jobs from starting.
 */
#include "engine/job_pool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace bw {

size_t OnlineProcessors() {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return static_cast<size_t>(online);
  // When sysconf fails or reports none, hardware_concurrency is used; it may report 0 itself,
  // hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

TJobPool::TJobPool(size_t workers) : workers_(workers == 0 ? OnlineProcessors() : workers) {}

void TJobPool::Run(size_t count, const TJob& job, const std::function<bool()>& stop) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> failed{SIZE_MAX};  // the lowest job number that threw
  std::mutex errorLock;
  std::exception_ptr error;
  auto work = [&](size_t worker) {
    for (;;) {
      if (stop && stop()) return;
      const size_t index = next.fetch_add(1);
      // While no job has thrown, failed stays at SIZE_MAX and no job is skipped by it.
      if (index >= count || index > failed.load()) return;
      try {
        job(index, worker);
      } catch (...) {
        const std::lock_guard lock(errorLock);
        if (index < failed.load()) {
          failed.store(index);
          error = std::current_exception();
        }
      }
    }
  };
  std::vector<std::thread> threads;
  // The threads are joined however this call ends.
  struct TJoin {
    std::vector<std::thread>& threads;
    ~TJoin() {
      for (std::thread& thread : threads) thread.join();
    }
  } join{threads};
  // There are never more workers than jobs: with 3 jobs and 8 workers, two threads start and the
  // caller is the third.
  const size_t wanted = std::min(workers_, count);
  for (size_t worker = 1; worker < wanted; ++worker) {
    try {
      threads.emplace_back(work, worker);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those running do the work
    }
  }
  work(0);
  // The threads are joined here, before the error is read; clearing the list leaves the guard
  // nothing to join twice.
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  if (error) std::rethrow_exception(error);
}

}  // namespace bw
