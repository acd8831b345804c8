#pragma once
// The desktop services of the running program: Qt dialogs, and the platform
// layer's shell and power switch for the rest.
#include <QList>
#include <QPointer>

#include "platform/shell.h"
#include "ui/ui_service.h"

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
  void CloseNoticeBoxes() override;
  void ShowDonationDialog(QWidget* parent, const QString& heading) override;
  void OpenFolder(const QString& path) override;
  void OpenAddress(const QString& address) override;
  void PowerOff() override;

 private:
  IShell& shell_;
  IPowerControl& power_;
  QList<QPointer<QMessageBox>> noticeBoxes_;
};

}  // namespace bw
