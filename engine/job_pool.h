#pragma once
// Runs numbered jobs that do not depend on each other on several threads,
// and returns only when every one has run or been skipped, so that what the
// jobs leave behind can be read, merged and acted on in their order by the
// caller alone. The threads live for one Run only.
//
// Contract:
// - Jobs are started in the order of their numbers; each runs at most once.
//   With one worker every job runs on the calling thread, in order.
// - A job is told which worker runs it (0 to Workers() - 1): state kept per
//   worker (a read buffer) is used by one job at a time. Which worker takes
//   which job is left to chance: a job's result must not depend on it.
// - Once `stop` says so, the jobs not started yet are skipped, and Run
//   returns normally; the caller looks at its own stop flag.
// - When a job throws, the jobs numbered higher that have not started are
//   skipped, the others run to their end, and Run rethrows on the calling
//   thread the exception of the lowest-numbered job that threw: the one a run
//   in order would have met first.
#include <cstddef>
#include <functional>

namespace bw {

// The processors online now, at least 1.
size_t OnlineProcessors();

class TJobPool {
 public:
  // `workers` 0 means one per processor online.
  explicit TJobPool(size_t workers = 0);

  size_t Workers() const { return workers_; }

  using TJob = std::function<void(size_t job, size_t worker)>;
  void Run(size_t count, const TJob& job, const std::function<bool()>& stop = {});

 private:
  size_t workers_;
};

}  // namespace bw
