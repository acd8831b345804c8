#pragma once
// Colours of the window's design. The visual style repeats them by control
// name; the window sets them itself too, so they hold with the default look.
#include <QColor>

namespace bw {

inline const QColor kWindowColour(240, 240, 240);
inline const QColor kHeaderColour(31, 100, 175);
inline const QColor kHeaderTitleColour(255, 255, 255);
inline const QColor kHeaderTaglineColour(215, 235, 255);
inline const QColor kGreyLineColour(128, 128, 128);
inline const QColor kWhiteLineColour(255, 255, 255);
inline const QColor kLinkColour(0, 0, 255);

}  // namespace bw
