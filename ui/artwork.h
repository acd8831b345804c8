#pragma once
// The program's own pictures, drawn at start: the application icon (a photo
// with a restore arrow) and the donation dialog's picture (a heart over a
// stack of coins).
#include <QIcon>
#include <QPixmap>

namespace bw {

QPixmap DrawAppIcon(int size);
// The icon in the sizes a desktop asks for.
QIcon AppIcon();

inline constexpr int kDonationPictureWidth = 145;
inline constexpr int kDonationPictureHeight = 153;
QPixmap DrawDonationPicture();

}  // namespace bw
