// bw-icon-files FOLDER: writes the application icon as FOLDER/hicolor/<N>x<N>/apps/brindlewick.png
// at the sizes a desktop's icon theme looks for. Run by the build, without a display.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

#include "ui/artwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bw-icon-files FOLDER\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
    const QString file = folder + QStringLiteral("/brindlewick.png");
    if (!QDir().mkpath(folder) || !bw::DrawAppIcon(size).save(file, "PNG")) {
      std::fprintf(stderr, "bw-icon-files: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
