#pragma once
// Runs a call on the front end's UI thread while the calling worker waits.
// The window's implementation hands it to its event loop; the command line
// runs it on the calling thread under a lock (TLockedSynchronizer).
#include <functional>
#include <mutex>

namespace bw {

class ISynchronizer {
 public:
  virtual ~ISynchronizer() = default;
  // Returns once fn has run.
  virtual void Synchronize(const std::function<void()>& fn) = 0;
};

// For front ends without an event loop: calls run on the worker itself, one
// at a time, so they never overlap with the front end's own drawing as long
// as it takes Lock() too.
class TLockedSynchronizer final : public ISynchronizer {
 public:
  void Synchronize(const std::function<void()>& fn) override {
    std::lock_guard lock(mutex_);
    fn();
  }
  std::mutex& Lock() { return mutex_; }

 private:
  std::mutex mutex_;
};

}  // namespace bw
