/*
 * Runs a worker's function on the front end's thread while the worker waits. Synchronize queues a
 * TCall pointing at the caller's function, signals through callArrived_, and sleeps on done_ until
 * the call is finished. RunPending pops calls one at a time, runs each outside the lock, and
 * records whether it ran or threw. Close marks every queued call finished without running it, so
 * the waiting workers get false.
 */
#include "engine/queued_synchronizer.h"

#include <utility>

namespace bw {

struct TQueuedSynchronizer::TCall {
  // Points at the caller's function, which lives as long as needed because Synchronize waits for
  // finished.
  const std::function<void()>* fn = nullptr;
  bool finished = false;
  bool ran = false;
  std::exception_ptr error;
};

TQueuedSynchronizer::TQueuedSynchronizer(std::function<void()> callArrived)
    : callArrived_(std::move(callArrived)), frontEnd_(std::this_thread::get_id()) {}

TQueuedSynchronizer::~TQueuedSynchronizer() { Close(); }

bool TQueuedSynchronizer::Synchronize(const std::function<void()>& fn) {
  // The front end's own thread would wait for itself.
  if (std::this_thread::get_id() == frontEnd_) {
    if (Closed()) return false;
    fn();
    return true;
  }
  auto call = std::make_shared<TCall>();
  call->fn = &fn;
  {
    std::lock_guard lock(mutex_);
    // After Close, nothing is queued and the worker gets false at once.
    if (closed_) return false;
    queue_.push_back(call);
  }
  if (callArrived_) callArrived_();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return call->finished; });
  // The worker takes the error over: the exception is then released on this
  // thread only, whichever thread lets go of the call last.
  const std::exception_ptr error = std::exchange(call->error, nullptr);
  const bool ran = call->ran;
  lock.unlock();
  if (error) std::rethrow_exception(error);
  return ran;
}

void TQueuedSynchronizer::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& call : queue_) call->finished = true;
  queue_.clear();
  done_.notify_all();
}

void TQueuedSynchronizer::RunPending() {
  for (;;) {
    std::shared_ptr<TCall> call;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      call = queue_.front();
      queue_.pop_front();
    }
    try {
      (*call->fn)();
      call->ran = true;
    } catch (...) {
      call->error = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    call->finished = true;
    done_.notify_all();
  }
}

size_t TQueuedSynchronizer::PendingCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool TQueuedSynchronizer::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace bw
