#include "ui/status_bar.h"

#include <QPainter>

namespace bw {

namespace {
// The panels leave a margin above for the bar's top edge and a little room
// below; between them runs a separator.
constexpr int kPanelTop = 3;
constexpr int kPanelBottomMargin = 2;
constexpr int kSeparatorWidth = 2;
}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground, true);
}

void TStatusBar::setPanelText(const QString& text) {
  if (text == panelText_) return;
  panelText_ = text;
  update(textPanelRect());
  emit panelTextChanged(text);
}

void TStatusBar::setCellWidget(QWidget* widget) {
  cellWidget_ = widget;
  widget->setParent(this);
  PlaceCellWidget();
  widget->show();
}

QRect TStatusBar::cellRect() const {
  return QRect(0, kPanelTop, kCellWidth, height() - kPanelTop - kPanelBottomMargin);
}

QRect TStatusBar::textPanelRect() const {
  const int left = kCellWidth + kSeparatorWidth;
  return QRect(left, kPanelTop, std::max(0, width() - left), cellRect().height());
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceCellWidget();
}

void TStatusBar::PlaceCellWidget() {
  if (!cellWidget_) return;
  const QRect cell = cellRect();
  cellWidget_->setGeometry(cell.left(), cell.top(), cell.width() - 1, cell.height());
}

void TStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Top edge and the separator between the two panels.
  painter.setPen(QColor(215, 215, 215));
  painter.drawLine(0, 0, width() - 1, 0);
  painter.setPen(QColor(190, 190, 190));
  painter.drawLine(kCellWidth, kPanelTop, kCellWidth, height() - kPanelBottomMargin - 1);

  const QRect panel = textPanelRect();
  QFont font = window()->font();
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // Centred in the panel's height and allowed its margins: a face taller
  // than the window's (taken for a script the window's face lacks) would
  // otherwise lose the lower half of its letters.
  painter.setClipRect(QRect(panel.left(), 1, panel.width(), height() - 1));
  painter.drawText(panel.adjusted(1, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, panelText_);
}

}  // namespace bw
