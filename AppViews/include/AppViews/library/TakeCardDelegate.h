#pragma once
// Paints a take card of the library grid: the frame (over the take's background when it is a raw
// recording), the length chip, the title, the subtitle and the badge. Hover draws the accent
// border and a stronger shadow. No widget per card.

#include <QStyledItemDelegate>

namespace clipmoor {

class TakeListModel;

class TakeCardDelegate : public QStyledItemDelegate {
  public:
    TakeCardDelegate(const TakeListModel& model, QObject* parent = nullptr);

    void setCardWidth(int width) { cardWidth_ = width; }
    int cardWidth() const { return cardWidth_; }
    // Thumbnail (width / 1.6), 10 points, then two lines of text.
    int cardHeight(const QFont& font) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    const TakeListModel& model_;
    int cardWidth_ = 260;
};

}  // namespace clipmoor
