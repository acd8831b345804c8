#pragma once
// The desktop services of the running program: Qt dialogs, and the platform
// layer's shell and power switch for the rest.
#include <QList>
#include <QPointer>
#include <memory>

#include "platform/shell.h"
#include "ui/ui_service.h"

class QDialog;
class QMessageBox;

namespace bw {

class TQtUiService final : public IUiService {
 public:
  TQtUiService(IShell& shell, IPowerControl& power) : shell_(shell), power_(power) {}

  std::optional<QString> PickFolder(QWidget* parent, const QString& title) override;
  TBoxAnswer ShowMessageBox(QWidget* parent, const QString& caption, const QString& text,
                            TBoxButtons buttons, TBoxIcon icon) override;
  void ShowNoticeBox(QWidget* parent, const QString& caption, const QString& text,
                     std::function<void()> onClosed) override;
  void CloseBoxes() override;
  void ShowDonationDialog(QWidget* parent, const QString& heading) override;
  void OpenFolder(const QString& path) override;
  void OpenAddress(const QString& address) override;
  void PowerOff() override;

 private:
  struct TNotice {
    QPointer<QMessageBox> box;
    std::shared_ptr<std::function<void()>> onClosed;  // emptied once it has run
  };
  // Runs a modal dialog; CloseBoxes can end it.
  int Exec(QDialog& dialog);

  IShell& shell_;
  IPowerControl& power_;
  QList<TNotice> notices_;
  QList<QPointer<QDialog>> modalDialogs_;
};

}  // namespace bw
