// The donation dialog: every click but "I don't want to help" opens the
// donation page and keeps the dialog open; that button closes it.
#include "ui/reg_form.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ui/web_addresses.h"

namespace bw {

// Qt Test calls init before and cleanup after every private slot, so each test works on a newly
// built, shown dialog and an empty record of opened addresses.
class TRegFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    opened_.clear();
    // The dialog gets a callback instead of opening anything itself; each address it asks for is
    // appended to opened_, which lets the tests count openings.
    dialog_ = std::make_unique<TRegForm>([this](const QString& address) { opened_ << address; });
    dialog_->show();
    // Clicks and geometry are only checked once the window is exposed and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
  }
  void cleanup() { dialog_.reset(); }

  void hasItsDesignFrameAndTexts() {
    QCOMPARE(dialog_->size(), QSize(734, 284));
    // Equal minimum and maximum sizes keep the dialog from being resized.
    QCOMPARE(dialog_->minimumSize(), dialog_->maximumSize());
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Brindlewick - Donation"));
    QCOMPARE(dialog_->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(dialog_->font().pixelSize(), 16);
    QCOMPARE(Child<QLabel>("lbl4")->text(), QStringLiteral("Important! Please read."));
    QCOMPARE(Child<QLabel>("lbl4")->font().pixelSize(), 21);
    QVERIFY(Child<QLabel>("lbl8")->text().contains(QLatin1String("donation")));
    QCOMPARE(Child<QPushButton>("btn6")->text(), QStringLiteral("Help by donating"));
    QCOMPARE(Child<QPushButton>("btn5")->text(), QStringLiteral("I don't want to help"));
    QCOMPARE(Child<QWidget>("img3")->size(), QSize(145, 153));
    QVERIFY(Child<QWidget>("shp1")->geometry().contains(Child<QWidget>("btn6")->geometry()));
    QVERIFY(Child<QWidget>("img3")->x() < Child<QWidget>("lbl8")->x());
  }

  void clicksOpenTheDonationPageAndKeepTheDialog_data() {
    QTest::addColumn<QString>("target");
    // RegForm is matched against the dialog's own object name below, so that row clicks the
    // dialog's background rather than a child.
    for (const char* target : {"btn6", "shp1", "img3", "lbl4", "lbl8", "RegForm"})
      QTest::newRow(target) << QString::fromLatin1(target);
  }
  void clicksOpenTheDonationPageAndKeepTheDialog() {
    QFETCH(QString, target);
    QWidget* widget = target == dialog_->objectName() ? dialog_.get() : Child<QWidget>(target);
    // The background: a spot between the picture and the text.
    const QPoint spot = widget == dialog_.get() ? QPoint(175, 10) : widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, spot);
    // Exactly one address per click: a second opening from the same click would fail this
    // comparison.
    QCOMPARE(opened_, QStringList{QString::fromLatin1(kDonationAddress)});
    QVERIFY(dialog_->isVisible());
  }

  void theOtherButtonClosesWithoutOpeningAnything() {
    QTest::mouseClick(Child<QPushButton>("btn5"), Qt::LeftButton);
    // btn5 hides the dialog and, unlike every other target, opens nothing.
    QVERIFY(!dialog_->isVisible());
    QVERIFY(opened_.isEmpty());
  }

  void aHeadingReplacesTheDesignOne() {
    dialog_->setHeading(QStringLiteral("Thank you!"));
    QCOMPARE(Child<QLabel>("lbl4")->text(), QStringLiteral("Thank you!"));
  }

 private:
  template <class TWidget>
  TWidget* Child(const QString& name) {
    // findChild searches all descendants by type and name; a miss ends the whole run through
    // qFatal instead of handing back a null pointer.
    auto* widget = dialog_->findChild<TWidget*>(name);
    if (!widget) qFatal("no child %s", qPrintable(name));
    return widget;
  }

  std::unique_ptr<TRegForm> dialog_;
  QStringList opened_;
};

}  // namespace bw

QTEST_MAIN(bw::TRegFormTest)
#include "reg_form_test.moc"
