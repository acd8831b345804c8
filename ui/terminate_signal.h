#pragma once
// An orderly end on SIGTERM and SIGINT (a logout, a power-off, Ctrl-C in the
// starting terminal): the window is closed as if the user had closed it, so
// a running scan is stopped and the options are saved.
class QWidget;

namespace bw {

// Call first in main: from then on the signals are noted instead of ending
// the process at once.
void CatchTerminateSignals();

// Once the window is shown: a signal noted before or after closes it.
void CloseOnTerminateSignal(QWidget& window);

}  // namespace bw
