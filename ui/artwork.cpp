/*
 * Paints the program's pictures into transparent pixmaps with QPainter. The application icon is
 * drawn on a 64-unit grid, which DrawAppIcon scales to the requested pixel size. The photo card is
 * painted first and the round badge second, so the badge covers the card's lower-right corner.
 * AppIcon gathers several sizes into one QIcon. The donation picture is painted at its fixed pixel
 * size without scaling: a frame, a stack of coins, then a heart with a highlight.
 */
#include "ui/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace bw {

namespace {

// Both pictures are drawn on a design grid and scaled to their size.
constexpr qreal kIconGrid = 64.0;

void DrawPhoto(QPainter& painter) {
  const QRectF card(4, 8, 48, 40);
  painter.setPen(QPen(QColor(40, 55, 80), 1.5));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(card, 4, 4);

  // The scene is inset 4 units on every side of the card. The card runs from (4,8) to (52,48), so
  // the scene runs from (8,12) to (48,44), which is 40 by 32 units.
  const QRectF scene = card.adjusted(4, 4, -4, -4);
  QLinearGradient sky(scene.topLeft(), scene.bottomLeft());
  sky.setColorAt(0, QColor(92, 170, 245));
  sky.setColorAt(1, QColor(196, 228, 255));
  painter.setPen(Qt::NoPen);
  painter.setBrush(sky);
  painter.drawRect(scene);

  painter.setBrush(QColor(255, 205, 50));
  painter.drawEllipse(QPointF(scene.right() - 10, scene.top() + 8), 4.5, 4.5);

  // The outline starts and ends on the scene's bottom edge, so closeSubpath fills down to the
  // ground. The highest peak, at left + 11, rises to 12 units below the scene's top.
  QPainterPath hills;
  hills.moveTo(scene.left(), scene.bottom());
  hills.lineTo(scene.left(), scene.bottom() - 9);
  hills.lineTo(scene.left() + 11, scene.top() + 12);
  hills.lineTo(scene.left() + 22, scene.bottom() - 8);
  hills.lineTo(scene.left() + 29, scene.bottom() - 14);
  hills.lineTo(scene.right(), scene.bottom() - 5);
  hills.lineTo(scene.right(), scene.bottom());
  hills.closeSubpath();
  painter.setBrush(QColor(60, 150, 70));
  painter.drawPath(hills);
}

void DrawRestoreBadge(QPainter& painter) {
  // With centre (46,46) and radius 15, the badge spans 31 to 61 units, inside the 64-unit grid.
  const QPointF centre(46, 46);
  painter.setPen(QPen(Qt::white, 3));
  painter.setBrush(QColor(30, 165, 75));
  painter.drawEllipse(centre, 15, 15);

  // Three quarters of a circle, running clockwise, with its head at the top.
  const QRectF ring(centre.x() - 8, centre.y() - 8, 16, 16);
  painter.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // Qt arc angles are in sixteenths of a degree, counterclockwise positive. The arc starts at 100
  // degrees, just left of the top, and sweeps 280 degrees clockwise to 180 degrees, the ring's
  // left side.
  painter.drawArc(ring, 100 * 16, -280 * 16);
  QPolygonF head;
  // The triangle points right across the ring's top (centre.y - 8), where the clockwise arc
  // starts, so it forms the arrow's head.
  head << QPointF(centre.x() - 1, centre.y() - 13.5) << QPointF(centre.x() + 5.5, centre.y() - 8)
       << QPointF(centre.x() - 1, centre.y() - 3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPolygon(head);
}

}  // namespace

QPixmap DrawAppIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // For size 32 the factor is 32 / 64 = 0.5, so every grid unit becomes half a pixel.
  painter.scale(size / kIconGrid, size / kIconGrid);
  DrawPhoto(painter);
  DrawRestoreBadge(painter);
  return pixmap;
}

QIcon AppIcon() {
  QIcon icon;
  // Each size is painted anew through DrawAppIcon rather than scaled from one large pixmap.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(DrawAppIcon(size));
  return icon;
}

QPixmap DrawDonationPicture() {
  QPixmap pixmap(kDonationPictureWidth, kDonationPictureHeight);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);

  // Inset by one pixel on each side so the 1-pixel pen of the rounded frame stays inside the
  // pixmap.
  const QRectF frame(1, 1, kDonationPictureWidth - 2, kDonationPictureHeight - 2);
  QLinearGradient warm(frame.topLeft(), frame.bottomLeft());
  warm.setColorAt(0, QColor(255, 248, 236));
  warm.setColorAt(1, QColor(255, 226, 196));
  painter.setPen(QPen(QColor(240, 200, 160), 1));
  painter.setBrush(warm);
  painter.drawRoundedRect(frame, 12, 12);

  // Coins: flat ellipses stacked at the bottom.
  for (int i = 0; i < 4; ++i) {
    // Each coin sits 7 pixels above the one before: tops at 124, 117, 110 and 103, with each later
    // coin painted over the earlier ones.
    const QRectF coin(40, 124 - i * 7, 64, 18);
    painter.setPen(QPen(QColor(190, 135, 20), 1.5));
    painter.setBrush(QColor(250, 200, 55));
    painter.drawEllipse(coin);
  }
  painter.setPen(QPen(QColor(205, 150, 30), 1.2));
  painter.setBrush(QColor(255, 222, 100));
  // A lighter flat ellipse over the top coin, drawn after the stack so it lies on top.
  painter.drawEllipse(QRectF(50, 100, 44, 10));

  // The heart, above the coins.
  const QPointF top(72.5, 38);
  QPainterPath heart;
  heart.moveTo(top);
  // The four curves trace the left lobe from the top notch down to the point at (72.5, 94), then
  // back up the mirrored right lobe. 72.5 is the horizontal middle of the 145-pixel width.
  heart.cubicTo(72.5, 22, 50, 12, 34, 24);
  heart.cubicTo(16, 38, 24, 64, 72.5, 94);
  heart.cubicTo(121, 64, 129, 38, 111, 24);
  heart.cubicTo(95, 12, 72.5, 22, 72.5, 38);
  QRadialGradient red(QPointF(56, 36), 70);
  red.setColorAt(0, QColor(255, 110, 120));
  red.setColorAt(1, QColor(200, 20, 45));
  painter.setPen(QPen(QColor(150, 10, 30), 1.5));
  painter.setBrush(red);
  painter.drawPath(heart);

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 120));
  // A translucent white ellipse on the left lobe, painted last so it lies over the heart's fill.
  painter.drawEllipse(QRectF(40, 30, 16, 10));
  return pixmap;
}

}  // namespace bw
