/*
 * Picks font families by exact name from a list of installed families, falling back to the
 * platform's general font. The functions ending in OfThisSystem pass this machine's families to
 * the same pure choosers, so the choosers work over any list they are given.
 */
#include "ui/font_choice.h"

#include <QFontDatabase>

namespace bw {

TFontChoice ChooseWindowFont(const QStringList& installed, const QString& generalFamily) {
  // The first face found wins, and both of these leave the picker at the window's size.
  for (const char* face : {"Arial Unicode MS", "Arial"})
    if (installed.contains(QLatin1String(face))) return {QLatin1String(face), false};
  if (installed.contains(QLatin1String("Tahoma"))) return {QStringLiteral("Tahoma"), true};
  return {generalFamily, true};
}

QString ChooseDialogFont(const QStringList& installed, const QString& generalFamily) {
  return installed.contains(QLatin1String("Tahoma")) ? QStringLiteral("Tahoma") : generalFamily;
}

namespace {
QString GeneralFamily() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }
}  // namespace

TFontChoice WindowFontOfThisSystem() {
  return ChooseWindowFont(QFontDatabase::families(), GeneralFamily());
}

QString DialogFontOfThisSystem() {
  return ChooseDialogFont(QFontDatabase::families(), GeneralFamily());
}

}  // namespace bw
