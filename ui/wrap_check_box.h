#pragma once
// A check box whose text wraps onto more lines: QCheckBox draws its text on
// one line only. The box sits at the left, centred in the height; a click on
// the text ticks it as a click on the box does.
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace bw {

class TWrapCheckBox : public QWidget {
  Q_OBJECT

 public:
  explicit TWrapCheckBox(const QString& text = {}, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  bool isChecked() const;
  void setChecked(bool checked);
  QCheckBox* box() const { return box_; }
  // The height the text takes, wrapped at the box's present width.
  int heightForText() const;

 signals:
  // Whenever the state changes, by the user or by the program.
  void toggled(bool checked);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ArrangeParts();
  int TextLeft() const;

  QCheckBox* box_;
  QLabel* label_;
};

}  // namespace bw
