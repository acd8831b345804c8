#pragma once
// The window's side of the synchronizer contract: a worker's call is queued,
// the window's event loop is woken, and the worker waits until the call has
// run on the window's thread. After Close() pending and new calls return at
// once without running, so a closing window never waits for a worker that
// waits for the window. Workers never call into Qt: they wake the window
// through an eventfd that a socket notifier watches.
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/queued_synchronizer.h"

class QSocketNotifier;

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

  // A note for the window's thread that the worker does not wait for (that
  // it has ended, say). Runs after the calls queued before it; dropped once
  // closed.
  void Post(std::function<void()> note);

  // A worker's call is running on the window's thread right now (further up
  // the stack of whoever asks).
  bool InsideCall() const { return depth_ > 0; }

 private:
  void Wake();
  void OnWake();

  int wakeFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  TQueuedSynchronizer queue_;
  std::mutex notesMutex_;
  std::vector<std::function<void()>> notes_;
  bool notesClosed_ = false;
  int depth_ = 0;
};

}  // namespace bw
