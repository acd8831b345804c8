#pragma once
// The program's visual style "Amethyst Kamri Modified": a style sheet kept
// in the program's resources, drawn on the Fusion style with its light
// colours whatever scheme the desktop uses.
#include <QString>

class QApplication;

namespace bw {

class IUiService;

inline constexpr char kVisualStyleName[] = "Amethyst Kamri Modified";

// The style sheet from the resources; empty when it is missing.
QString LoadVisualStyleSheet();

// Applies the style. An empty sheet can't be applied: one message box, and
// the application keeps its default look. Returns whether it was applied.
bool ApplyVisualStyle(QApplication& application, const QString& styleSheet, IUiService& ui);

}  // namespace bw
