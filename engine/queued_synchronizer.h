#pragma once
// A synchronizer for front ends with an event loop: a worker's call is queued
// and the worker waits; the front end's thread runs the queue (RunPending)
// when it is told that a call arrived. The window wraps it with its event
// loop; tests run the queue by hand.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/synchronizer.h"

namespace bw {

class TQueuedSynchronizer final : public ISynchronizer {
 public:
  // callArrived is called on the worker's thread after a call was queued;
  // it must make the front end's thread call RunPending() soon.
  explicit TQueuedSynchronizer(std::function<void()> callArrived = {});
  ~TQueuedSynchronizer() override;

  bool Synchronize(const std::function<void()>& fn) override;
  void Close() override;

  // On the front end's thread: runs every queued call, in order.
  void RunPending();
  size_t PendingCount() const;
  bool Closed() const;

 private:
  struct TCall;
  std::function<void()> callArrived_;
  std::thread::id frontEnd_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<TCall>> queue_;
  bool closed_ = false;
};

}  // namespace bw
