#pragma once
// A row of joined segments of which one (or none) is chosen, as for a small set of exclusive
// choices. The chosen segment is filled with the accent colour and its title in the accent's text
// colour, so it stands out in light and dark alike; the others show the plain button face. Each
// segment is a checkable push button: clicks, keys, accessibility and `QButtonGroup` signals work
// as for any button. Titles are shown as plain text. Main thread only.

#include <QButtonGroup>
#include <QPushButton>
#include <QWidget>

namespace clipmoor::kit {

class Segment : public QPushButton {
  public:
    Segment(const QString& title, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where it sits in its row: only the ends are rounded, and a segment draws its right border
    // only when it is the last.
    void setEnds(bool first, bool last);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    bool first_ = true;
    bool last_ = true;
};

class SegmentedControl : public QWidget {
  public:
    explicit SegmentedControl(QWidget* parent = nullptr);
    // A new segment at the end of the row. With `share`, segments split the row's width equally
    // (for a narrow column); otherwise each is as wide as its title.
    Segment* addSegment(const QString& title, bool share = false);
    QButtonGroup* group() const { return group_; }
    QList<QAbstractButton*> segments() const { return group_->buttons(); }
    // Chooses `segment`, or none for a value no segment offers.
    void choose(QAbstractButton* segment);

  private:
    QButtonGroup* group_;
    Segment* last_ = nullptr;
};

}  // namespace clipmoor::kit
