#include "ui/language_picker.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace bw {

namespace {
// Measured in place of the items' own names, so that every item is as high
// as the tallest script needs.
const QString kSampleText = QStringLiteral("中文日本語");
constexpr int kSampleMargin = 4;
}  // namespace

TLanguagePicker::TLanguagePicker(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new TLanguageItemDelegate(this));
  MeasureItemHeight();
}

void TLanguagePicker::MeasureItemHeight() {
  const int measured =
      QFontMetrics(font()).size(Qt::TextSingleLine, kSampleText).height() + kSampleMargin;
  itemHeight_ = std::max(itemHeight_, measured);
}

void TLanguagePicker::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  if (event->type() == QEvent::FontChange) MeasureItemHeight();
}

void TLanguagePicker::drawItem(QPainter& painter, const QRect& rect, const QString& text) const {
  painter.save();
  painter.setFont(font());
  painter.fillRect(rect, Qt::white);
  painter.setPen(Qt::black);
  painter.drawText(rect.adjusted(kTextLeft, kTextTop, 0, 0),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  painter.restore();
}

void TLanguagePicker::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The frame and the arrow come from the style; the field is ours.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  drawItem(painter, field, currentText());
}

TLanguageItemDelegate::TLanguageItemDelegate(TLanguagePicker* picker)
    : QStyledItemDelegate(picker), picker_(picker) {}

void TLanguageItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  // The selected and the focused item look like every other.
  picker_->drawItem(*painter, option.rect, index.data(Qt::DisplayRole).toString());
}

QSize TLanguageItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const int textWidth =
      QFontMetrics(picker_->font()).horizontalAdvance(index.data(Qt::DisplayRole).toString());
  return {TLanguagePicker::kTextLeft + textWidth + TLanguagePicker::kTextLeft,
          picker_->itemHeight()};
}

}  // namespace bw
