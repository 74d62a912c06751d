/*
 * Paints the trim range of a take and lets the pointer change it. The model holds the trim:
 * painting and hit testing both read it afresh through trimRange and xAt, so the handles follow
 * the model without a copy here. A press is remembered in press_ until release, and what happens
 * in between decides its meaning: moving a handle far enough trims, while anything that never
 * became a drag ends as a seek.
 */
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "AppModels/text/DurationText.h"
#include "AppViews/timeline/TimelineLanes.h"

namespace clipmoor {
namespace {

// A handle's outer corners are round (they meet the lane's own rounded clip), the inner ones square.
QPainterPath handleShape(const QRectF& box, bool leading) {
    constexpr double r = 5;
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    // The half that faces the kept range is squared off: the right half of the start handle, the
    // left half of the end handle.
    const QRectF inner = leading ? QRectF(box.center().x(), box.top(), box.width() / 2, box.height())
                                 : QRectF(box.left(), box.top(), box.width() / 2, box.height());
    QPainterPath square;
    square.addRect(inner);
    return path.united(square);
}

}  // namespace

ClipLane::ClipLane(ReviewModel& model, QWidget* parent)
    : TimelineLane(model, QStringLiteral("Clip and trim"), parent) {
    // Without tracking, Qt sends move events only while a button is down, and the resize cursor
    // could not appear on hover.
    setMouseTracking(true);
}

void ClipLane::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    clipToLane(painter, event->rect());
    paintBackground(painter, 0.6);
    QColor kept = accent();
    kept.setAlphaF(0.32f);
    paintKeptStretches(painter, [&](const EditTimeline::Segment&) { return kept; });

    const double h = height();
    const auto [start, end] = model_.trimRange();
    const double xs = xAt(start);
    const double xe = xAt(end);
    const QColor dim(0, 0, 0, 71);  // black at 0.28
    painter.fillRect(QRectF(0, 0, xs, h), dim);
    painter.fillRect(QRectF(xe, 0, std::max(0.0, laneWidth() - xe), h), dim);

    const QColor grip(255, 255, 255, 217);  // white at 0.85
    for (const bool leading : {true, false}) {
        // Both handles lie inside the kept range, the start one to the right of xs and the end one
        // to the left of xe. handleAt tests the same extents, so the two must change together.
        const QRectF box(leading ? xs : xe - handleWidth, 0, handleWidth, h);
        painter.fillPath(handleShape(box, leading), accent());
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(box.center().x() - 1, box.center().y() - 6, 2, 12), 1, 1);
        painter.fillPath(capsule, grip);
    }
}

ClipLane::Handle ClipLane::handleAt(QPointF point) const {
    const auto [start, end] = model_.trimRange();
    const double xe = xAt(end);
    // The end handle is drawn over the start handle where they meet.
    if (point.x() >= xe - handleWidth && point.x() <= xe)
        return Handle::end;
    const double xs = xAt(start);
    if (point.x() >= xs && point.x() <= xs + handleWidth)
        return Handle::start;
    return Handle::none;
}

void ClipLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A press off the handles is stored too, since release needs it to seek.
    press_ = Press{event->position(), handleAt(event->position()), false};
}

void ClipLane::mouseMoveEvent(QMouseEvent* event) {
    if (!press_) {
        setCursor(handleAt(event->position()) == Handle::none ? Qt::ArrowCursor : Qt::SizeHorCursor);
        return;
    }
    // Such a press never turns into a drag, so however far the pointer travels, release still
    // seeks to where it went down.
    if (press_->handle == Handle::none)
        return;
    const QPointF moved = event->position() - press_->at;
    // The distance is checked only until the drag begins. After that a handle can be brought back
    // close to its starting point.
    if (!press_->dragging && std::hypot(moved.x(), moved.y()) < handleDragDistance)
        return;
    press_->dragging = true;
    // Each step is stored at once; the model folds a continuous drag into one "Trim" undo step and
    // keeps the trim within the take and at least a second long.
    const double t = timeAt(event->position().x());
    if (press_->handle == Handle::start)
        model_.setTrim(t, std::nullopt);
    else
        model_.setTrim(std::nullopt, t);
}

void ClipLane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !press_)
        return;
    const Press press = *press_;
    // Copied and cleared first, so code that runs during the seek finds no press pending.
    press_.reset();
    if (!press.dragging)
        model_.seekToRawMs(timeAt(press.at.x()));
}

void ClipLane::leaveEvent(QEvent* event) {
    // During a press the cursor is kept, as a drag may leave the lane.
    if (!press_)
        unsetCursor();
    TimelineLane::leaveEvent(event);
}

QString ClipLane::helpAt(QPointF point) const {
    switch (handleAt(point)) {
        case Handle::start:
            return QStringLiteral("Drag to trim the start");
        case Handle::end:
            return QStringLiteral("Drag to trim the end");
        case Handle::none:
            break;
    }
    return {};
}

QString ClipLane::accessibleValue() const {
    const auto [start, end] = model_.trimRange();
    return QString::fromStdString("Keeps " + durationText(start, true) + " to " + durationText(end, true));
}

}  // namespace clipmoor
