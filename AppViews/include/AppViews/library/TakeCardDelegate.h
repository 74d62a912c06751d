#pragma once
// Paints a take card of the library grid: the frame (over the take's background when it is a raw
// recording), the length chip, the title, the subtitle and the badge. Hover draws the accent
// border and a stronger shadow, eased in and out by a CardHover. No widget per card.

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace clipmoor {

class CardHover;
class TakeListModel;
struct LibraryItem;

class TakeCardDelegate : public QStyledItemDelegate {
  public:
    TakeCardDelegate(const TakeListModel& model, QObject* parent = nullptr);

    void setCardWidth(int width) { cardWidth_ = width; }
    // Where the hover look of each card stands; without it, the look follows the mouse-over state at once.
    void setHover(const CardHover* hover) { hover_ = hover; }
    int cardWidth() const { return cardWidth_; }
    // Thumbnail (width / 1.6), 10 points, then two lines of text.
    int cardHeight(const QFont& font) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    // The thumbnail box (frame, background or placeholder, clipped to its rounded corners) as drawn
    // once: scaling a frame down smoothly and clipping it on every paint made scrolling slow.
    QPixmap boxPicture(const LibraryItem& item, const QModelIndex& index, const QSizeF& size,
                       const QStyleOptionViewItem& option, qreal ratio) const;
    // The shadow under the box (with room around it) or the border over it, at a step of the hover.
    QPixmap hoverPicture(bool shadow, const QSizeF& size, int level, const QPalette& palette,
                         qreal ratio) const;

    const TakeListModel& model_;
    // Kept box pictures by take, frame, size and colours; the cost is in KiB.
    mutable QCache<QString, QPixmap> pictures_{48 * 1024};
    mutable QCache<QString, QPixmap> decorations_{8 * 1024};
    const CardHover* hover_ = nullptr;
    int cardWidth_ = 260;
};

}  // namespace clipmoor
