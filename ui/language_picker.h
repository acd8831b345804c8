#pragma once
// The language picker: a combo box whose items and closed field the program
// draws itself, black text on white at 4 px from the left and 2 px from the
// top, every item as high as a line of Chinese and Japanese sample text in
// the picker's font, whatever script its own name is written in.
#include <QComboBox>
#include <QStyledItemDelegate>

namespace bw {

class TLanguagePicker : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kTextLeft = 4;
  static constexpr int kTextTop = 2;

  explicit TLanguagePicker(QWidget* parent = nullptr);

  // The tallest item height measured so far (the sample's height in the
  // picker's font, plus 4 px); every item takes it.
  int itemHeight() const { return itemHeight_; }

  // Draws one item, closed field or list entry alike.
  void drawItem(QPainter& painter, const QRect& rect, const QString& text) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void MeasureItemHeight();

  int itemHeight_ = 0;
};

// The picker's list entries, drawn by the picker.
class TLanguageItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TLanguageItemDelegate(TLanguagePicker* picker);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TLanguagePicker* picker_;
};

}  // namespace bw
