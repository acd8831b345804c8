#pragma once
// Captions and hints of the window's controls, by kind: a label's text, a
// button's or check box's text, a group box's title, a page's tab text (kept
// by its tab widget), a panel's caption, a window's title. The language
// loader and its dump read and write controls only through these.
#include <QString>

class QWidget;

namespace bw {

// Whether the control's kind has a caption at all (a combo box has none).
bool HasCaption(const QWidget* control);
// Empty for a kind without a caption.
QString CaptionOf(const QWidget* control);
// Does nothing for a kind without a caption. Labels that size themselves to
// their text are resized.
void SetCaption(QWidget* control, const QString& caption);

QString HintOf(const QWidget* control);
void SetHint(QWidget* control, const QString& hint);

// Marks a label as one that takes the size of its text whenever its caption
// is set (and sizes it now).
void MakeAutoSize(QWidget* label);
// Sizes every such label below `form` to its text again (after a font change).
void FitAutoSizeLabels(QWidget* form);

}  // namespace bw
