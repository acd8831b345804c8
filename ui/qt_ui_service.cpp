#include "ui/qt_ui_service.h"

#include <unistd.h>

#include <QFileDialog>
#include <QMessageBox>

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
  return QMessageBox::Information;
}

}  // namespace

std::optional<QString> TQtUiService::PickFolder(QWidget* parent, const QString& title) {
  QFileDialog::Options options = QFileDialog::ShowDirsOnly;
  // The desktop's own dialog would run inside root's desktop session, which a
  // program started with sudo does not have.
  if (::geteuid() == 0) options |= QFileDialog::DontUseNativeDialog;
  const QString folder = QFileDialog::getExistingDirectory(parent, title, QString(), options);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

TBoxAnswer TQtUiService::ShowMessageBox(QWidget* parent, const QString& caption,
                                        const QString& text, TBoxButtons buttons, TBoxIcon icon) {
  QMessageBox box(
      IconOf(icon), caption, text,
      buttons == TBoxButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
      parent);
  return box.exec() == QMessageBox::Ok ? TBoxAnswer::Ok : TBoxAnswer::Cancel;
}

void TQtUiService::ShowNoticeBox(QWidget* parent, const QString& caption, const QString& text,
                                 std::function<void()> onClosed) {
  auto* box = new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, box, [onClosed = std::move(onClosed)] {
    if (onClosed) onClosed();
  });
  noticeBoxes_.removeIf([](const QPointer<QMessageBox>& gone) { return gone.isNull(); });
  noticeBoxes_.append(box);
  box->show();
}

void TQtUiService::CloseNoticeBoxes() {
  const QList<QPointer<QMessageBox>> boxes = std::exchange(noticeBoxes_, {});
  for (const QPointer<QMessageBox>& box : boxes)
    if (box) box->close();
}

void TQtUiService::ShowDonationDialog(QWidget* parent, const QString& heading) {
  TRegForm dialog([this](const QString& address) { OpenAddress(address); }, parent);
  if (!heading.isEmpty()) dialog.setHeading(heading);
  dialog.exec();
}

void TQtUiService::OpenFolder(const QString& path) { shell_.OpenFolder(path.toStdString()); }

void TQtUiService::OpenAddress(const QString& address) {
  shell_.OpenAddress(address.toStdString());
}

void TQtUiService::PowerOff() { power_.PowerOff(); }

}  // namespace bw
