// brindlewick: the desktop window.
#include <QApplication>
#include <QScreen>

#include "platform/invoking_user.h"
#include "platform/posix_shell.h"
#include "ui/artwork.h"
#include "ui/main_form.h"
#include "ui/qt_ui_service.h"
#include "ui/terminate_signal.h"
#include "ui/visual_style.h"

int main(int argc, char** argv) {
  bw::CatchTerminateSignals();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brindlewick"));
  QApplication::setWindowIcon(bw::AppIcon());
  // Lets a Wayland desktop match the window with brindlewick.desktop.
  QGuiApplication::setDesktopFileName(QStringLiteral("brindlewick"));

  // Started with sudo or pkexec for a user: folders open in that user's
  // session, and what the program creates belongs to that user.
  const std::optional<bw::TInvokingUser> runFor = bw::InvokingUser();
  bw::TXdgShell shell("xdg-open", runFor);
  bw::TSystemdPower power;
  bw::TQtUiService ui(shell, power);
  bw::ApplyVisualStyle(application, bw::LoadVisualStyleSheet(), ui);

  bw::TWindowServices services(ui);
  services.runFor = runFor;
  bw::TfrmMain frmMain(services);
  frmMain.FormCreate();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    frmMain.move(screen->availableGeometry().center() - frmMain.rect().center());
  frmMain.show();
  bw::CloseOnTerminateSignal(frmMain);
  return QApplication::exec();
}
