#pragma once
// Runs a call on the front end's UI thread while the calling worker waits.
// The contract every front end keeps:
// - Synchronize(fn) runs fn on the front end's thread and returns true once
//   it has run; after Close() it returns false at once without running fn.
// - Close() releases the calls that wait: they return false without running.
// - An exception thrown by fn reaches the worker that made the call, never
//   the front end's event loop.
#include <functional>
#include <mutex>

namespace bw {

class ISynchronizer {
 public:
  virtual ~ISynchronizer() = default;
  virtual bool Synchronize(const std::function<void()>& fn) = 0;
  virtual void Close() = 0;
};

// For front ends without an event loop: calls run on the worker itself, one
// at a time, so they never overlap with the front end's own drawing as long
// as it takes Lock() too.
class TLockedSynchronizer final : public ISynchronizer {
 public:
  bool Synchronize(const std::function<void()>& fn) override {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    fn();
    return true;
  }
  void Close() override {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  std::mutex& Lock() { return mutex_; }

 private:
  std::mutex mutex_;
  bool closed_ = false;
};

}  // namespace bw
