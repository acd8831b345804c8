#pragma once
// The window's controls are found by name: the language tables and the
// settings file address them by their objectName. Only widgets made through
// NewControl count as controls; the helpers Qt creates inside its own widgets
// (a tab widget's stack, a combo box's list) are left out.
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

namespace bw {

// Gives a widget its control name and marks it as a control.
void MarkAsControl(QWidget* widget, const char* name);
bool IsControl(const QWidget* widget);

template <class TWidget, class... TArgs>
TWidget* NewControl(const char* name, TArgs&&... args) {
  auto* widget = new TWidget(std::forward<TArgs>(args)...);
  MarkAsControl(widget, name);
  return widget;
}

// The named controls below `form` (the form itself included when it is
// marked), in creation order.
std::vector<QWidget*> NamedControls(QWidget* form);

// The control of that name, compared without regard to case as the language
// tables do; nullptr when there is none.
QWidget* FindControl(QWidget* form, const QString& name);

}  // namespace bw
