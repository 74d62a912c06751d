#pragma once
// A one-line label that, given less room than its text takes, draws the text cut with an ellipsis
// (at the end or in the middle) instead of clipping it. Its text, size hint and accessible text
// stay the whole text, so a layout with room to spare shows all of it. It carries the property
// `elidesByDesign`, which the window tests' layout check reads. Main thread only.

#include <QLabel>

namespace clipmoor::kit {

class ElidedLabel : public QLabel {
  public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::TextElideMode mode_;
};

}  // namespace clipmoor::kit
