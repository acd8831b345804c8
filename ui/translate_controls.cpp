/*
 * Applies a language's caption and hint tables to the window's controls, looked up by object name.
 * The walk visits the children from last to first, each before the controls nested in it, and
 * passes through widgets that are not controls. Radio groups get their items rebuilt from numbered
 * keys. The groups whose selected index changed are returned, so the caller can act on the new
 * selection.
 */
#include "ui/translate_controls.h"

#include <QWidget>

#include "i18n/language_table.h"
#include "i18n/translate.h"
#include "ui/control_text.h"
#include "ui/controls.h"
#include "ui/radio_group.h"

namespace bw {

namespace {

std::optional<std::string_view> Entry(const std::vector<std::string>& table, const QString& key) {
  // The control's name is converted to UTF-8 for the lookup.
  return FindTableValue(table, key.toStdString());
}

// Radio items are shown exactly as stored.
QStringList RadioItems(const std::vector<std::string>& captions, const QString& groupName) {
  QStringList items;
  // Counting stops at the first gap: keys _items_1, _items_2 and _items_4 give two items.
  for (int n = 1;; ++n) {
    const auto value = Entry(captions, groupName + QStringLiteral("_items_") + QString::number(n));
    if (!value) break;
    items << QString::fromUtf8(value->data(), static_cast<qsizetype>(value->size()));
  }
  return items;
}

}  // namespace

void ForEachControlLastToFirst(QWidget* parent, const std::function<void(QWidget*)>& visit) {
  // The child list is copied before the walk, and visiting then goes from its end.
  const QObjectList children = parent->children();
  for (auto child = children.crbegin(); child != children.crend(); ++child) {
    auto* widget = qobject_cast<QWidget*>(*child);
    if (!widget) continue;
    // Widgets that are not controls are still descended into.
    if (IsControl(widget)) visit(widget);
    ForEachControlLastToFirst(widget, visit);
  }
}

std::optional<QString> TableText(const std::vector<std::string>& table, const QString& key) {
  const auto value = Entry(table, key);
  if (!value) return std::nullopt;
  return QString::fromStdString(ExpandLineBreaks(*value, kShownLineBreak));
}

std::vector<TRadioGroup*> TranslateControls(QWidget* parent,
                                            const std::vector<std::string>& captions,
                                            const std::vector<std::string>& hints) {
  std::vector<TRadioGroup*> movedSelections;
  ForEachControlLastToFirst(parent, [&](QWidget* control) {
    const QString name = control->objectName();
    // A hint applies to any control with an entry; a caption applies only where HasCaption allows
    // one.
    if (const auto hint = TableText(hints, name)) SetHint(control, *hint);
    if (HasCaption(control))
      if (const auto caption = TableText(captions, name)) SetCaption(control, *caption);
    if (auto* group = qobject_cast<TRadioGroup*>(control)) {
      // The selection is compared by index before and after setItems. For example, with item 3 of
      // 4 selected and only two items in the new table, the index changes and the group is
      // returned.
      const int selected = group->itemIndex();
      group->setItems(RadioItems(captions, name));
      if (group->itemIndex() != selected) movedSelections.push_back(group);
    }
  });
  return movedSelections;
}

}  // namespace bw
