/*
 * Builds the fixed-size donation dialog by hand on a white background. It holds a picture, a
 * heading whose text setHeading can replace, a wrapped text, and two buttons, the default one
 * framed by a drawn rectangle. The default button, and any left click released inside the dialog,
 * call OpenDonationPage. OpenDonationPage passes the donation address to the callback given at
 * construction. Only the other button accepts, and so closes, the dialog.
 */
#include "ui/reg_form.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/font_choice.h"
#include "ui/web_addresses.h"

namespace bw {

namespace {

// Fixed dialog size in pixels; every control below is placed at absolute coordinates inside it.
constexpr int kWidth = 734;
constexpr int kHeight = 284;
constexpr int kHeadingPixels = 21;

// The lime rectangle that frames the donation button.
class TShape : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(QColor(0, 150, 0), 1));
    painter.setBrush(QColor(0, 255, 0));
    // Shrinking the rectangle by one pixel keeps the right and bottom edges of the one-pixel pen
    // inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

const char kDonationText[] =
    "Brindlewick is free, and it is made in our spare time. If it brought your pictures "
    "back, please think about giving a small donation: it keeps the website running and "
    "lets us go on improving the program for everyone.\n\nThank you for your help!";

}  // namespace

TRegForm::TRegForm(TOpenAddress openAddress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      openAddress_(std::move(openAddress)) {
  MarkAsControl(this, "RegForm");
  setWindowTitle(QStringLiteral("Brindlewick - Donation"));
  setFixedSize(kWidth, kHeight);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
  // Without auto-fill, the white Window colour set above would not be painted behind the controls.
  setAutoFillBackground(true);
  QFont font(DialogFontOfThisSystem());
  // A pixel size rather than a point size keeps the text within the fixed geometry on any screen
  // density.
  font.setPixelSize(kDialogFontPixels);
  setFont(font);

  auto* img3 = NewControl<QLabel>("img3", this);
  img3->setPixmap(DrawDonationPicture());
  img3->setGeometry(20, 66, kDonationPictureWidth, kDonationPictureHeight);

  lbl4_ = NewControl<QLabel>("lbl4", QStringLiteral("Important! Please read."), this);
  QFont heading(WindowFontOfThisSystem().family);
  heading.setPixelSize(kHeadingPixels);
  lbl4_->setFont(heading);
  lbl4_->setGeometry(190, 20, 524, 30);

  auto* lbl8 = NewControl<QLabel>("lbl8", QString::fromUtf8(kDonationText), this);
  lbl8->setWordWrap(true);
  lbl8->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbl8->setGeometry(190, 60, 524, 136);

  auto* shp1 = NewControl<TShape>("shp1", this);
  // The rectangle reaches 8 pixels beyond the button on each side: 190..422 around 198..414
  // across, and 206..262 around 214..254 down. It therefore shows as a frame.
  shp1->setGeometry(190, 206, 232, 56);
  auto* btn6 = NewControl<QPushButton>("btn6", QStringLiteral("Help by donating"), this);
  btn6->setGeometry(198, 214, 216, 40);
  // Enter presses the donation button. The other button is kept from becoming the default when it
  // takes focus.
  btn6->setDefault(true);
  auto* btn5 = NewControl<QPushButton>("btn5", QStringLiteral("I don't want to help"), this);
  btn5->setGeometry(494, 214, 220, 40);
  btn5->setAutoDefault(false);

  connect(btn6, &QPushButton::clicked, this, &TRegForm::OpenDonationPage);
  connect(btn5, &QPushButton::clicked, this, &QDialog::accept);
}

void TRegForm::setHeading(const QString& heading) { lbl4_->setText(heading); }

// The labels, the picture and the rectangle leave their clicks to the dialog,
// so one handler serves them and the background.
void TRegForm::mousePressEvent(QMouseEvent* event) {
  // Only a left press arms the click; any other press disarms it.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void TRegForm::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) OpenDonationPage();
}

void TRegForm::OpenDonationPage() {
  // With an empty callback the click does nothing.
  if (openAddress_) openAddress_(QString::fromLatin1(kDonationAddress));
}

}  // namespace bw
