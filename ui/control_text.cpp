/*
 * Reads and writes a control's visible text by dispatching on its kind, checked in a fixed order:
 * window, tab page, label, wrap check box, other button, group box, panel. HasCaption, CaptionOf
 * and SetCaption test the same kinds in the same order, so they agree on which controls carry a
 * caption. A dynamic property marks labels that resize to their text; SetCaption and
 * FitAutoSizeLabels act on it.
 */
#include "ui/control_text.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>

#include "ui/controls.h"
#include "ui/panel.h"
#include "ui/wrap_check_box.h"

namespace bw {

namespace {

// Name of a dynamic Qt property. A label that never got it reads as false, so only labels passed
// to MakeAutoSize resize.
constexpr char kAutoSizeProperty[] = "bwAutoSize";

// A tab widget keeps its pages in an inner stack; the tab text belongs to
// the tab widget.
QTabWidget* PageOwner(const QWidget* control) {
  // A page's parent is the tab widget's inner stack, and the stack's parent is the tab widget.
  // indexOf confirms the control is one of the tab widget's pages and not some other child of the
  // stack.
  auto* stack = qobject_cast<QStackedWidget*>(control->parentWidget());
  if (!stack) return nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
  return tabs && tabs->indexOf(const_cast<QWidget*>(control)) >= 0 ? tabs : nullptr;
}

}  // namespace

bool HasCaption(const QWidget* control) {
  return control->isWindow() || PageOwner(control) || qobject_cast<const QLabel*>(control) ||
         qobject_cast<const TWrapCheckBox*>(control) ||
         qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QGroupBox*>(control) ||
         qobject_cast<const TPanel*>(control);
}

QString CaptionOf(const QWidget* control) {
  if (control->isWindow()) return control->windowTitle();
  if (QTabWidget* tabs = PageOwner(control))
    return tabs->tabText(tabs->indexOf(const_cast<QWidget*>(control)));
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* check = qobject_cast<const TWrapCheckBox*>(control)) return check->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  if (auto* panel = qobject_cast<const TPanel*>(control)) return panel->caption();
  return {};
}

void SetCaption(QWidget* control, const QString& caption) {
  if (control->isWindow()) {
    control->setWindowTitle(caption);
  } else if (QTabWidget* tabs = PageOwner(control)) {
    tabs->setTabText(tabs->indexOf(control), caption);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(caption);
    // Only marked labels resize; any other label keeps its current size when its text changes.
    if (label->property(kAutoSizeProperty).toBool()) label->adjustSize();
  } else if (auto* check = qobject_cast<TWrapCheckBox*>(control)) {
    check->setText(caption);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(caption);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(caption);
  } else if (auto* panel = qobject_cast<TPanel*>(control)) {
    panel->setCaption(caption);
  }
}

QString HintOf(const QWidget* control) { return control->toolTip(); }

void SetHint(QWidget* control, const QString& hint) { control->setToolTip(hint); }

void MakeAutoSize(QWidget* label) {
  label->setProperty(kAutoSizeProperty, true);
  label->adjustSize();
}

void FitAutoSizeLabels(QWidget* form) {
  // Walks only widgets marked as controls, so a marked label that is not itself a control is not
  // refitted.
  for (QWidget* control : NamedControls(form))
    if (control->property(kAutoSizeProperty).toBool()) control->adjustSize();
}

}  // namespace bw
