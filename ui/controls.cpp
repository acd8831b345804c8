/*
 * Marks widgets as named controls through a dynamic property, and finds them again by walking the
 * object tree. NamedControls collects the marked widgets depth first. FindControl returns the
 * first one in that order whose name matches without regard to case.
 */
#include "ui/controls.h"

namespace bw {

namespace {
constexpr char kControlProperty[] = "bwControl";
}

void MarkAsControl(QWidget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setProperty(kControlProperty, true);
}

bool IsControl(const QWidget* widget) { return widget->property(kControlProperty).toBool(); }

std::vector<QWidget*> NamedControls(QWidget* form) {
  std::vector<QWidget*> controls;
  if (IsControl(form)) controls.push_back(form);
  // Depth first in child order: parents before their children, siblings in
  // the order they were made.
  const auto walk = [&controls](const auto& self, QObject* parent) -> void {
    for (QObject* child : parent->children()) {
      if (auto* widget = qobject_cast<QWidget*>(child); widget && IsControl(widget))
        controls.push_back(widget);
      // Recurses into every child, marked or not, so controls nested inside unmarked containers
      // are still found.
      self(self, child);
    }
  };
  walk(walk, form);
  return controls;
}

QWidget* FindControl(QWidget* form, const QString& name) {
  for (QWidget* control : NamedControls(form))
    if (control->objectName().compare(name, Qt::CaseInsensitive) == 0) return control;
  return nullptr;
}

}  // namespace bw
