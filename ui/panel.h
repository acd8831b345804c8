#pragma once
// A panel: a plain area in its own colour with an optional caption drawn in
// its centre. Panels carry no frame.
#include <QColor>
#include <QFrame>
#include <QString>

namespace bw {

class TPanel : public QFrame {
  Q_OBJECT
  // Settable from the visual style as qproperty-colour.
  Q_PROPERTY(QColor colour READ colour WRITE setColour)

 public:
  explicit TPanel(QWidget* parent = nullptr);

  QString caption() const { return caption_; }
  void setCaption(const QString& caption);
  // Fills the panel with this colour; without one the parent shows
  // through. The colour is the panel's own: its controls keep theirs.
  void setColour(const QColor& colour);
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  QColor colour_;
};

}  // namespace bw
