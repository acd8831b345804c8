#pragma once
// Which installed face the window and the donation dialog use. A face counts
// as installed only when its exact name is among the installed families;
// when none of the wanted faces is, the platform's general font serves.
#include <QString>
#include <QStringList>

namespace bw {

struct TFontChoice {
  QString family;
  // The language picker keeps its own smaller size with "Tahoma" and with the
  // platform's font, and takes the window's size with the others.
  bool pickerKeepsOwnSize = false;
};

// "Arial Unicode MS", else "Arial", else "Tahoma", else `generalFamily`.
TFontChoice ChooseWindowFont(const QStringList& installed, const QString& generalFamily);

// "Tahoma", else `generalFamily`.
QString ChooseDialogFont(const QStringList& installed, const QString& generalFamily);

// The same choices over this machine's fonts.
TFontChoice WindowFontOfThisSystem();
QString DialogFontOfThisSystem();

// Pixel sizes of the design.
inline constexpr int kWindowFontPixels = 16;
inline constexpr int kPickerFontPixels = 15;
inline constexpr int kDialogFontPixels = 16;

}  // namespace bw
