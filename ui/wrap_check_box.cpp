/*
 * Builds the check box from a QCheckBox with no text and a word-wrapping QLabel, both placed by
 * hand. ArrangeParts runs after construction and on each resize, so the label always spans the
 * width right of the box. The label's event filter turns a left click on it into a click on the
 * box, whose toggled signal is passed on as this widget's own.
 */
#include "ui/wrap_check_box.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

namespace bw {

namespace {
constexpr int kGapAfterBox = 4;
}

TWrapCheckBox::TWrapCheckBox(const QString& text, QWidget* parent)
    : QWidget(parent), box_(new QCheckBox(this)), label_(new QLabel(text, this)) {
  label_->setWordWrap(true);
  // Beside the box also for a right-to-left text.
  label_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
  label_->installEventFilter(this);
  setFocusProxy(box_);
  connect(box_, &QCheckBox::toggled, this, &TWrapCheckBox::toggled);
  ArrangeParts();
}

QString TWrapCheckBox::text() const { return label_->text(); }
void TWrapCheckBox::setText(const QString& text) { label_->setText(text); }
bool TWrapCheckBox::isChecked() const { return box_->isChecked(); }
void TWrapCheckBox::setChecked(bool checked) { box_->setChecked(checked); }

int TWrapCheckBox::heightForText() const {
  // The label gets the widget's width less the box and the gap, and never less than 1 even when
  // the widget is narrower than the box.
  return label_->heightForWidth(std::max(1, width() - TextLeft()));
}

void TWrapCheckBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeParts();
}

int TWrapCheckBox::TextLeft() const { return box_->sizeHint().width() + kGapAfterBox; }

void TWrapCheckBox::ArrangeParts() {
  const QSize boxSize = box_->sizeHint();
  // Centred in the height: a height of 40 and a box 16 high put the box at y 12.
  box_->setGeometry(0, (height() - boxSize.height()) / 2, boxSize.width(), boxSize.height());
  const int textLeft = TextLeft();
  label_->setGeometry(textLeft, 0, std::max(0, width() - textLeft), height());
}

bool TWrapCheckBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label_ && isEnabled()) {
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    auto* mouse = press || release ? static_cast<QMouseEvent*>(event) : nullptr;
    if (mouse && mouse->button() == Qt::LeftButton) {
      // Presses are swallowed too. Only a release still inside the label clicks, so dragging off
      // the text cancels, as on a button.
      if (release && label_->rect().contains(mouse->position().toPoint())) {
        box_->setFocus(Qt::MouseFocusReason);
        box_->click();
      }
      mouse->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace bw
