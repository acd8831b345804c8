#pragma once
// The window's side of the synchronizer contract: a worker's call is posted
// to the window's event loop and the worker waits until it has run there.
// After Close() pending and new calls return at once without running, so a
// closing window never waits for a worker that waits for the window.
#include <QObject>
#include <functional>
#include <memory>

#include "engine/queued_synchronizer.h"

namespace bw {

class TQtSynchronizer final : public ISynchronizer {
 public:
  // Made on the window's thread; calls run there.
  TQtSynchronizer();
  ~TQtSynchronizer() override;
  TQtSynchronizer(const TQtSynchronizer&) = delete;
  TQtSynchronizer& operator=(const TQtSynchronizer&) = delete;

  bool Synchronize(const std::function<void()>& fn) override;
  void Close() override;
  bool Closed() const { return queue_.Closed(); }
  // A worker's call is running on the window's thread right now (further up
  // the stack of whoever asks).
  bool InsideCall() const { return depth_ > 0; }

 private:
  void RunPending();

  // Receives the posted notes; lives on the window's thread.
  std::unique_ptr<QObject> receiver_;
  TQueuedSynchronizer queue_;
  int depth_ = 0;
};

}  // namespace bw
