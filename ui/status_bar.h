#pragma once
// The window's status bar: a cell of 100 pixels at the left that holds a
// widget (the progress bar), and a text panel filling the rest. The text is
// painted at the panel's left, centred in its height, in black, in the
// window's font.
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace bw {

class TStatusBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 25;
  static constexpr int kCellWidth = 100;

  explicit TStatusBar(QWidget* parent = nullptr);

  QString panelText() const { return panelText_; }
  void setPanelText(const QString& text);

  // Takes the widget into the cell: as wide as the cell less one pixel, as
  // high as the panels.
  void setCellWidget(QWidget* widget);
  QRect cellRect() const;
  QRect textPanelRect() const;

 signals:
  // Every text set, also one equal to the text before.
  void panelTextChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceCellWidget();

  QString panelText_;
  QPointer<QWidget> cellWidget_;
};

}  // namespace bw
