#pragma once
// Runs an action when the scope is left by an exception, unless dismissed.
#include <exception>
#include <utility>

namespace bw {

template <typename Action>
class TFailureGuard {
 public:
  explicit TFailureGuard(Action action)
      : action_(std::move(action)), exceptions_(std::uncaught_exceptions()) {}
  TFailureGuard(const TFailureGuard&) = delete;
  TFailureGuard& operator=(const TFailureGuard&) = delete;
  ~TFailureGuard() {
    if (std::uncaught_exceptions() > exceptions_) action_();
  }

 private:
  Action action_;
  int exceptions_;
};

}  // namespace bw
