/*
 * A group box that creates its own radio buttons, one per item, and lays them out. The buttons sit
 * in a QButtonGroup whose ids are their indexes. itemIndex_ holds the selection. Changes made by
 * code go through CheckSilently, which sets updating_ so the group's toggle signal is ignored.
 * Clicks by the user reach OnButtonToggled, which stores the index and emits itemClicked. The
 * layout is redone after a resize, a font or style change, and a change of items.
 */
#include "ui/radio_group.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <algorithm>

namespace bw {

namespace {
// Room around the buttons inside the frame, as the group's owner expects
// from its design sizes.
constexpr int kButtonsLeft = 8;
constexpr int kRightMargin = 10;
constexpr int kBottomMargin = 6;
}  // namespace

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
  connect(group_, &QButtonGroup::idToggled, this, &TRadioGroup::OnButtonToggled);
}

QStringList TRadioGroup::items() const {
  QStringList texts;
  for (const QRadioButton* button : buttons_) texts << button->text();
  return texts;
}

void TRadioGroup::setItems(const QStringList& items) {
  const int wanted = static_cast<int>(items.size());
  while (count() > wanted) {
    QRadioButton* last = buttons_.takeLast();
    group_->removeButton(last);
    delete last;
  }
  while (count() < wanted) {
    auto* button = new QRadioButton(this);
    // count() is read before the append, so the id equals the index the button gets.
    group_->addButton(button, count());
    buttons_.append(button);
    button->show();
  }
  for (int i = 0; i < wanted; ++i) buttons_[i]->setText(items[i]);
  // For example, index 4 with three items left becomes 2; with no items left it becomes -1.
  if (itemIndex_ >= count()) itemIndex_ = count() - 1;
  CheckSilently(itemIndex_);
  ArrangeButtons();
}

void TRadioGroup::setItemIndex(int index) {
  index = std::clamp(index, -1, count() - 1);
  if (index == itemIndex_) return;
  itemIndex_ = index;
  CheckSilently(index);
  if (index >= 0) emit itemClicked(index);
}

void TRadioGroup::CheckSilently(int index) {
  updating_ = true;
  if (index >= 0) {
    buttons_[index]->setChecked(true);
  } else if (QAbstractButton* checked = group_->checkedButton()) {
    // An exclusive group never lets its last ticked button go.
    group_->setExclusive(false);
    checked->setChecked(false);
    group_->setExclusive(true);
  }
  updating_ = false;
}

void TRadioGroup::OnButtonToggled(int id, bool checked) {
  // The group also reports the button being unticked. Only a newly ticked button that changes the
  // index counts.
  if (updating_ || !checked || id == itemIndex_) return;
  itemIndex_ = id;
  emit itemClicked(id);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) ArrangeButtons();
}

// One column; the rows share the height below the title evenly.
void TRadioGroup::ArrangeButtons() {
  if (buttons_.isEmpty()) return;
  const int top = fontMetrics().height() + 1;
  // For example, height 100 with a 14-pixel font line (top 15) and 4 items gives rows of
  // (100-15-6)/4 = 19 pixels. Rows are at least 1 pixel when the box is too small.
  const int rowHeight = std::max(1, (height() - top - kBottomMargin) / count());
  // The width left for each row after the side margins, at least 1 pixel.
  const int rowWidth = std::max(1, width() - kButtonsLeft - kRightMargin);
  for (int i = 0; i < count(); ++i)
    buttons_[i]->setGeometry(kButtonsLeft, top + i * rowHeight, rowWidth, rowHeight);
}

}  // namespace bw
