#include "engine/file_in_progress.h"

#include <unistd.h>

#include <cstring>

namespace bw {

void TFileInProgress::Publish(const std::string& path) {
  if (path.size() > kMaxPath) return;
  char* buffer = buffers_[next_];
  next_ ^= 1;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  published_.store(buffer, std::memory_order_release);
}

void TFileInProgress::Withdraw() {
  if (published_.exchange(nullptr, std::memory_order_acq_rel) != nullptr) return;
  // Nothing was published, or a handler took the path and is removing the
  // file before it ends the program: this thread must not go on to reuse
  // the buffer.
  if (handlerTook_.load(std::memory_order_acquire))
    for (;;) ::pause();
}

void TFileInProgress::RemoveNow() noexcept {
  handlerTook_.store(true, std::memory_order_release);
  if (const char* path = published_.exchange(nullptr, std::memory_order_acq_rel)) ::unlink(path);
}

}  // namespace bw
