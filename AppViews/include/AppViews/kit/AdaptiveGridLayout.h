#pragma once
// A grid of equal columns as many as fit its width, each at least a given width: items fill the
// rows in order, every column takes an equal share of the width, and each row is as high as its
// tallest item at that column width (height-for-width, so wrapped text inside an item keeps its
// lines). Main thread only.

#include <QLayout>
#include <QList>

namespace clipmoor::kit {

class AdaptiveGridLayout : public QLayout {
  public:
    AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // The number of columns at a given width of the layout's rectangle (margins included).
    int columnsFor(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places the items in `rect` (when `apply`) and gives the height they take.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int minimumColumnWidth_;
    int spacing_;
};

}  // namespace clipmoor::kit
