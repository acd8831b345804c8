#pragma once
// What the window asks of the desktop: the folder picker, message boxes, the
// donation dialog, opening a folder or an address, powering off. The program
// uses TQtUiService; tests put a scripted fake in its place, so no test opens
// a dialog it cannot answer or powers a machine off.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace bw {

enum class TBoxButtons { Ok, OkCancel };
enum class TBoxIcon { Information, Warning, Error };
enum class TBoxAnswer { Ok, Cancel };

class IUiService {
 public:
  virtual ~IUiService() = default;

  // The chosen folder, or nothing when the user cancels.
  virtual std::optional<QString> PickFolder(QWidget* parent, const QString& title) = 0;

  // A modal box; returns once the user has answered.
  virtual TBoxAnswer ShowMessageBox(QWidget* parent, const QString& caption, const QString& text,
                                    TBoxButtons buttons, TBoxIcon icon) = 0;

  // A box that leaves the window usable. `onClosed` runs once, on the
  // window's thread, when the user closes it or CloseBoxes does.
  virtual void ShowNoticeBox(QWidget* parent, const QString& caption, const QString& text,
                             std::function<void()> onClosed) = 0;
  // The window is closing: every notice box closes (its onClosed runs), and
  // every modal box, folder picker and donation dialog still open returns
  // as cancelled.
  virtual void CloseBoxes() = 0;

  // The donation dialog, modal; `heading` replaces its heading when not
  // empty.
  virtual void ShowDonationDialog(QWidget* parent, const QString& heading) = 0;

  // Failures are ignored: nothing is shown when no program can open it.
  virtual void OpenFolder(const QString& path) = 0;
  virtual void OpenAddress(const QString& address) = 0;

  virtual void PowerOff() = 0;
};

}  // namespace bw
