#include "ui/visual_style.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

#include "ui/ui_service.h"

namespace bw {

namespace {
constexpr char kStyleSheetResource[] = ":/styles/amethyst_kamri_modified.qss";
}

QString LoadVisualStyleSheet() {
  QFile file(QString::fromLatin1(kStyleSheetResource));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

bool ApplyVisualStyle(QApplication& application, const QString& styleSheet, IUiService& ui) {
  QStyle* fusion = styleSheet.trimmed().isEmpty() ? nullptr : QStyleFactory::create("Fusion");
  if (!fusion) {
    ui.ShowMessageBox(nullptr, QStringLiteral("Important notice."),
                      QStringLiteral("The visual style \"%1\" could not be applied. "
                                     "Brindlewick goes on with its default look.")
                          .arg(QLatin1String(kVisualStyleName)),
                      TBoxButtons::Ok, TBoxIcon::Information);
    return false;
  }
  // Fonts and colours set on the window reach its controls as they do
  // without a style sheet.
  QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
  QApplication::setStyle(fusion);
  // Fusion's own palette is the light one; the desktop's may be dark.
  QApplication::setPalette(fusion->standardPalette());
  application.setStyleSheet(styleSheet);
  return true;
}

}  // namespace bw
