#pragma once
// The picture file being written, published for a signal handler that must
// end the program at once: it removes the file first, so no cut picture is
// left behind. A path is published only after this run's O_EXCL open created
// the file and is taken back once the file is complete, so the handler can
// never remove a file this run did not create.
#include <atomic>
#include <cstddef>
#include <string>

namespace bw {

class TFileInProgress {
 public:
  // Called by the writer right after it created the file. Paths too long for
  // the slot are not published.
  void Publish(const std::string& path);
  // Called by the writer once the file is complete, or before it removes a
  // file itself.
  void Withdraw();
  // Async-signal-safe: removes the published file, if any. The writer that
  // withdraws afterwards finds the slot taken and waits for the end of the
  // program (the handler ends it right after).
  void RemoveNow() noexcept;

 private:
  static constexpr size_t kMaxPath = 4096;
  // Two buffers used in turn: a handler that took a pointer reads a buffer
  // that the writer is not rewriting.
  char buffers_[2][kMaxPath + 1] = {};
  int next_ = 0;
  std::atomic<const char*> published_{nullptr};
  std::atomic<bool> handlerTook_{false};
  static_assert(std::atomic<const char*>::is_always_lock_free);
};

}  // namespace bw
