#pragma once
// A background task on a thread of its own. The owner starts it, may ask it
// to stop, and joins it; the object never frees itself. A subclass must call
// Join() in its destructor so Execute never runs on a half-destroyed object.
#include <atomic>
#include <exception>
#include <functional>
#include <stdexcept>
#include <thread>

namespace bw {

class TWorkerThread {
 public:
  TWorkerThread() = default;
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  virtual ~TWorkerThread() { Join(); }

  // Called on the worker's own thread once Execute has returned: a window
  // posts itself a note there and joins the worker when the note arrives.
  void SetOnFinished(std::function<void()> onFinished) { onFinished_ = std::move(onFinished); }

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
      if (onFinished_) onFinished_();
    });
  }
  void Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  // Asks the task to end soon; it looks at the request between steps.
  void RequestStop() {
    stopRequested_ = true;
    OnStopRequested();
  }
  bool StopRequested() const { return stopRequested_; }
  bool Finished() const { return finished_; }
  // The error that escaped Execute, if any; read it after Join().
  std::exception_ptr Error() const { return error_; }

 protected:
  virtual void Execute() = 0;
  // For tasks with a flag of their own that their inner loops read.
  virtual void OnStopRequested() {}

 private:
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> stopRequested_{false};
  std::function<void()> onFinished_;
  std::exception_ptr error_;
};

}  // namespace bw
