#include "AppViews/kit/SegmentedControl.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "AppViews/kit/KitColors.h"

namespace clipmoor::kit {
namespace {

constexpr qreal segmentRadius = 5;
constexpr int segmentPadding = 12;

// A rectangle rounded only at the row's ends.
QPainterPath segmentShape(const QRectF& rect, bool first, bool last) {
    const qreal r = segmentRadius;
    QPainterPath path;
    path.moveTo(rect.left() + (first ? r : 0), rect.top());
    path.lineTo(rect.right() - (last ? r : 0), rect.top());
    if (last)
        path.quadTo(rect.topRight(), QPointF(rect.right(), rect.top() + r));
    path.lineTo(rect.right(), rect.bottom() - (last ? r : 0));
    if (last)
        path.quadTo(rect.bottomRight(), QPointF(rect.right() - r, rect.bottom()));
    path.lineTo(rect.left() + (first ? r : 0), rect.bottom());
    if (first)
        path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - r));
    path.lineTo(rect.left(), rect.top() + (first ? r : 0));
    if (first)
        path.quadTo(rect.topLeft(), QPointF(rect.left() + r, rect.top()));
    path.closeSubpath();
    return path;
}

// The segments' outline: firmer than a separator, so the unchosen ones still read as buttons.
QColor segmentBorder(const QPalette& palette) {
    QColor line = palette.color(QPalette::WindowText);
    line.setAlphaF(0.28f);
    return over(line, palette.color(QPalette::Window));
}

}  // namespace

Segment::Segment(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setCheckable(true);
    setAutoDefault(false);
    setAttribute(Qt::WA_Hover);
}

QSize Segment::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * segmentPadding, std::max(metrics.height() + 10, 24)};
}

QSize Segment::minimumSizeHint() const {
    return {segmentPadding, sizeHint().height()};
}

void Segment::setEnds(bool first, bool last) {
    first_ = first;
    last_ = last;
    update();
}

void Segment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    if (!isEnabled())
        painter.setOpacity(0.5);
    // Half a pixel in, so the 1-pixel border lies on whole pixels; a segment leaves its right
    // border to the next one.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, last_ ? -0.5 : 0.5, -0.5);
    const QPainterPath shape = segmentShape(frame, first_, last_);
    QColor face = colours.color(QPalette::Button);
    QColor ink = colours.color(QPalette::ButtonText);
    if (isChecked()) {
        face = accentFill(colours);
        ink = colours.color(QPalette::HighlightedText);
    } else if (isDown()) {
        face = separator(colours);
    } else if (underMouse()) {
        QColor hover = colours.color(QPalette::WindowText);
        hover.setAlphaF(0.06f);
        face = over(hover, face);
    }
    painter.fillPath(shape, face);
    painter.setPen(QPen(isChecked() ? face : segmentBorder(colours), 1));
    painter.drawPath(shape);
    // The focus ring only once the keyboard moved the focus, as the style draws its own.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(colours.color(QPalette::Highlight), 2));
        painter.drawPath(segmentShape(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), first_, last_));
    }
    painter.setPen(ink);
    painter.setFont(font());
    const QRect textRect = rect().adjusted(4, 0, -4, 0);
    // A plain text: no "&" is taken for a mnemonic.
    painter.drawText(textRect, Qt::AlignCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

Segment* SegmentedControl::addSegment(const QString& title, bool share) {
    auto* segment = new Segment(title, this);
    if (share)
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (last_)
        last_->setEnds(last_ == group_->buttons().first(), false);
    segment->setEnds(last_ == nullptr, true);
    last_ = segment;
    group_->addButton(segment);
    static_cast<QHBoxLayout*>(layout())->addWidget(segment, share ? 1 : 0);
    return segment;
}

void SegmentedControl::choose(QAbstractButton* segment) {
    // An exclusive group keeps the last choice checked: none is chosen only with it let go.
    group_->setExclusive(false);
    for (QAbstractButton* each : group_->buttons())
        each->setChecked(each == segment);
    group_->setExclusive(true);
}

}  // namespace clipmoor::kit
