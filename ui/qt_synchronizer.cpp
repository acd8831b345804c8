#include "ui/qt_synchronizer.h"

#include <QMetaObject>

namespace bw {

TQtSynchronizer::TQtSynchronizer()
    : receiver_(std::make_unique<QObject>()), queue_([this] {
        // On the worker's thread: the note runs the queue on the window's.
        QMetaObject::invokeMethod(
            receiver_.get(), [this] { RunPending(); }, Qt::QueuedConnection);
      }) {}

TQtSynchronizer::~TQtSynchronizer() { queue_.Close(); }

bool TQtSynchronizer::Synchronize(const std::function<void()>& fn) {
  return queue_.Synchronize(fn);
}

void TQtSynchronizer::Close() { queue_.Close(); }

void TQtSynchronizer::RunPending() {
  ++depth_;
  queue_.RunPending();
  --depth_;
}

}  // namespace bw
