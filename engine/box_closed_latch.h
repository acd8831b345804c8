#pragma once
// A message box that leaves the window usable still holds the job that showed
// it until the user has closed it: the front end shows the box and calls the
// closer when it closes; the job waits for that outside the synchronised call.
// A closer that is destroyed without having been called counts as called, so
// a box that disappears with its window never leaves a job waiting.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace bw {

class TBoxClosedLatch {
 public:
  TBoxClosedLatch()
      : state_(std::make_shared<TState>()), token_(std::make_shared<TToken>(state_)) {}

  // Hands out the closer; call it once. Its copies share one signal, and
  // calling it more than once, or from any thread, is harmless.
  std::function<void()> Closer() {
    std::shared_ptr<TToken> token = std::move(token_);
    return [token] {
      if (token) token->Open();
    };
  }

  // Returns once a closer was called or every copy of it is gone; at once
  // when no closer was handed out.
  void Wait() {
    token_.reset();
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->closed; });
  }

  bool Closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

 private:
  struct TState {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
  };
  struct TToken {
    explicit TToken(std::shared_ptr<TState> s) : state(std::move(s)) {}
    TToken(const TToken&) = delete;
    TToken& operator=(const TToken&) = delete;
    ~TToken() { Open(); }
    void Open() {
      std::lock_guard lock(state->mutex);
      state->closed = true;
      state->changed.notify_all();
    }
    std::shared_ptr<TState> state;
  };

  std::shared_ptr<TState> state_;
  std::shared_ptr<TToken> token_;
};

}  // namespace bw
