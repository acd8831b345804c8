/*
 * A borderless frame that can paint itself one flat colour and show a caption centred in the
 * window text colour; each setter stores its value and schedules a repaint.
 */
#include "ui/panel.h"

#include <QPainter>

namespace bw {

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  // Lets the visual style give a panel its background by name.
  setAttribute(Qt::WA_StyledBackground, true);
}

void TPanel::setCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TPanel::setColour(const QColor& colour) {
  colour_ = colour;
  update();
}

void TPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  // An invalid colour paints nothing, leaving the background to the frame and the style.
  if (colour_.isValid()) painter.fillRect(rect(), colour_);
  if (caption_.isEmpty()) return;
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignCenter, caption_);
}

}  // namespace bw
