/*
 * Implements the UI service with Qt dialogs and passes shell and power requests on to the platform
 * objects it was given. Modal dialogs run through Exec, which records them so CloseBoxes can
 * reject them. Non-modal notice boxes are kept in notices_ with a shared callback. That callback
 * runs at most once, either when the box finishes or when CloseBoxes ends it.
 */
#include "ui/qt_ui_service.h"

#include <unistd.h>

#include <QFileDialog>
#include <QMessageBox>
#include <utility>

#include "ui/reg_form.h"

namespace bw {

namespace {

QMessageBox::Icon IconOf(TBoxIcon icon) {
  switch (icon) {
    case TBoxIcon::Warning:
      return QMessageBox::Warning;
    case TBoxIcon::Error:
      return QMessageBox::Critical;
    case TBoxIcon::Information:
      break;
  }
  // Information, and any value the switch does not list, falls back to the information icon.
  return QMessageBox::Information;
}

void RunOnce(std::function<void()>& onClosed) {
  // Taking the callback out before calling it empties the shared slot, so the finished signal and
  // CloseBoxes never both run it.
  std::function<void()> run = std::exchange(onClosed, nullptr);
  if (run) run();
}

}  // namespace

int TQtUiService::Exec(QDialog& dialog) {
  modalDialogs_.append(&dialog);
  // exec() spins a nested event loop. While it runs, the dialog stays listed so that CloseBoxes
  // can reject it.
  const int result = dialog.exec();
  modalDialogs_.removeAll(&dialog);
  return result;
}

std::optional<QString> TQtUiService::PickFolder(QWidget* parent, const QString& title) {
  QFileDialog dialog(parent, title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // The desktop's own dialog would run inside root's desktop session, which a
  // program started with sudo does not have.
  if (::geteuid() == 0) dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (Exec(dialog) != QDialog::Accepted) return std::nullopt;
  // value(0) gives an empty string when nothing was selected, and that counts as cancelled.
  const QString folder = dialog.selectedFiles().value(0);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

TBoxAnswer TQtUiService::ShowMessageBox(QWidget* parent, const QString& caption,
                                        const QString& text, TBoxButtons buttons, TBoxIcon icon) {
  QMessageBox box(
      IconOf(icon), caption, text,
      buttons == TBoxButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
      parent);
  // Any result other than Ok, including a box rejected by CloseBoxes, is answered as Cancel.
  return Exec(box) == QMessageBox::Ok ? TBoxAnswer::Ok : TBoxAnswer::Cancel;
}

void TQtUiService::ShowNoticeBox(QWidget* parent, const QString& caption, const QString& text,
                                 std::function<void()> onClosed) {
  auto* box = new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  auto closed = std::make_shared<std::function<void()>>(std::move(onClosed));
  QObject::connect(box, &QMessageBox::finished, box, [closed] { RunOnce(*closed); });
  // Entries whose box has already deleted itself on close are pruned before the new one is added.
  notices_.removeIf([](const TNotice& notice) { return notice.box.isNull(); });
  notices_.append({box, closed});
  box->show();
}

void TQtUiService::CloseBoxes() {
  // Both lists are swapped out first, so closing or rejecting a box cannot change the list being
  // walked.
  for (TNotice& notice : std::exchange(notices_, {})) {
    if (notice.box) notice.box->close();
    // Also when the box could not report it itself.
    RunOnce(*notice.onClosed);
  }
  for (const QPointer<QDialog>& dialog : std::exchange(modalDialogs_, {}))
    if (dialog) dialog->reject();
}

void TQtUiService::ShowDonationDialog(QWidget* parent, const QString& heading) {
  TRegForm dialog([this](const QString& address) { OpenAddress(address); }, parent);
  if (!heading.isEmpty()) dialog.setHeading(heading);
  Exec(dialog);
}

void TQtUiService::OpenFolder(const QString& path) { shell_.OpenFolder(path.toStdString()); }

void TQtUiService::OpenAddress(const QString& address) {
  shell_.OpenAddress(address.toStdString());
}

void TQtUiService::PowerOff() { power_.PowerOff(); }

}  // namespace bw
