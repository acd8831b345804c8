#pragma once
// A group of radio buttons under one title with one selected item or none.
// The selection is an index: -1 for none, else 0 .. count-1.
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace bw {

class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  QStringList items() const;
  // Keeps the selected index when it still names an item, else selects the
  // last item (none when the list is empty). Never emits itemClicked.
  void setItems(const QStringList& items);
  int count() const { return static_cast<int>(buttons_.size()); }

  int itemIndex() const { return itemIndex_; }
  // Clamped to -1 .. count-1. A change to an item emits itemClicked as a
  // click by the user does; a change to -1 clears the selection silently.
  void setItemIndex(int index);

  QRadioButton* button(int index) const { return buttons_.value(index); }

 signals:
  void itemClicked(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CheckSilently(int index);
  void ArrangeButtons();
  void OnButtonToggled(int id, bool checked);

  QButtonGroup* group_;
  QList<QRadioButton*> buttons_;
  int itemIndex_ = -1;
  bool updating_ = false;
};

}  // namespace bw
