#pragma once
// The donation dialog shown after a completed run. A click anywhere but on
// "I don't want to help" opens the donation page and leaves the dialog open;
// that button closes it. Its texts stay in English.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace bw {

class TRegForm : public QDialog {
  Q_OBJECT

 public:
  using TOpenAddress = std::function<void(const QString& address)>;

  explicit TRegForm(TOpenAddress openAddress, QWidget* parent = nullptr);

  void setHeading(const QString& heading);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void OpenDonationPage();

  TOpenAddress openAddress_;
  QLabel* lbl4_;
  bool pressed_ = false;
};

}  // namespace bw
