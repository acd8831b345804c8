#pragma once
// A background task on a thread of its own. The owner starts it, may poll
// Finished(), and joins it; the object never frees itself. A subclass must
// call Join() in its destructor so Execute never runs on a half-destroyed
// object.
#include <atomic>
#include <exception>
#include <stdexcept>
#include <thread>

namespace bw {

class TWorkerThread {
 public:
  TWorkerThread() = default;
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  virtual ~TWorkerThread() { Join(); }

  void Start() {
    if (thread_.joinable()) throw std::logic_error("the worker was already started");
    finished_ = false;
    thread_ = std::thread([this] {
      try {
        Execute();
      } catch (...) {
        // Kept for the owner to look at after Join(); a task that lets an
        // error escape must not take the whole program down.
        error_ = std::current_exception();
      }
      finished_ = true;
    });
  }
  void Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  bool Finished() const { return finished_; }
  // The error that escaped Execute, if any; read it after Join().
  std::exception_ptr Error() const { return error_; }

 protected:
  virtual void Execute() = 0;

 private:
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::exception_ptr error_;
};

}  // namespace bw
