/*
 * Shows how fast each kept part of the take plays and lets the user mark out new manual speed
 * segments. Tints and labels come from the model's plan, while the outlines come from the manual
 * segments in the document. A press sets pressedAt_, and enough movement turns it into drag_, a
 * pair of times that paintEvent previews. Release either adds a segment from that pair or, if no
 * drag began, selects the segment under the press.
 */
#include <QFontMetricsF>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "AppModels/text/DurationText.h"
#include "AppViews/timeline/TimelineGeometry.h"
#include "AppViews/timeline/TimelineLanes.h"

namespace clipmoor {
namespace {

QColor tintColor(const timeline::RateTint& tint) {
    QColor color;
    switch (tint.hue) {
        case timeline::RateTint::Hue::orange:
            color = QColor(255, 149, 0);
            break;
        case timeline::RateTint::Hue::blue:
            color = QColor(0, 122, 255);
            break;
        case timeline::RateTint::Hue::gray:
            color = QColor(142, 142, 147);
            break;
    }
    // Only the hue is chosen here; how strong the tint is comes from rateColor, which grows it
    // with the distance from normal speed.
    color.setAlphaF(static_cast<float>(tint.opacity));
    return color;
}

QString rateText(double rate) {
    return QString::fromStdString(timeline::rateLabel(rate, QLocale().decimalPoint().toStdString()));
}

const std::vector<SpeedSegment>& manualSegments(const RenderDocument& document) {
    // The static empty list gives the function something lasting to return by reference when the
    // document has no segments. Otherwise the reference points into the document, so don't hold it
    // across a change to the model.
    static const std::vector<SpeedSegment> none;
    return document.speed ? *document.speed : none;
}

}  // namespace

SpeedLane::SpeedLane(ReviewModel& model, QWidget* parent)
    : TimelineLane(model, QStringLiteral("Speed lane"), parent) {}

void SpeedLane::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    clipToLane(painter, event->rect());
    paintBackground(painter, 0.35);
    const double h = height();
    paintKeptStretches(painter, [](const EditTimeline::Segment& segment) {
        return tintColor(timeline::rateColor(timeline::segmentRate(segment)));
    });

    // Until there is a plan there are no zones to label, but the manual outlines below are still
    // drawn.
    if (const auto& plan = model_.plan()) {
        QFont font = this->font();
        font.setPointSizeF(9.5);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QFontMetricsF metrics(font);
        for (const RateZone& zone : plan->timeline.zones) {
            const double xs = xAt(zone.rawStartMs);
            const double w = xAt(zone.rawEndMs) - xs;
            // The label is rounded to a tenth, so a zone at 1.26 reads 1.3. The unrounded rate
            // decides whether it is shown at all.
            const QString label = rateText(timeline::zoneLabelRate(zone.rate));
            // A label shows whole inside its zone or not at all.
            if (timeline::showsZoneLabel(zone.rate, w) && metrics.horizontalAdvance(label) <= w - 4)
                painter.drawText(QRectF(xs, 0, w, h), Qt::AlignCenter, label);
        }
    }

    const auto& selection = model_.selection();
    for (const SpeedSegment& segment : manualSegments(model_.document())) {
        const double xs = xAt(segment.fromMs);
        // At least 3 points wide, so a tiny segment can still be seen and hit. segmentAt applies
        // the same minimum.
        const QRectF box(xs, 0, std::max(3.0, xAt(segment.toMs) - xs), h);
        const bool selected = selection == TimelineSelection::speed(segment.id());
        paintOutline(painter, box, 4, selected ? primary() : QColor(255, 255, 255, 230), selected ? 2 : 1);
    }

    if (drag_) {
        QColor preview = accent();
        preview.setAlphaF(0.35f);
        // The pair is in drag order, not time order, so a drag to the left has its first time to
        // the right of its second.
        const double a = xAt(drag_->first);
        const double b = xAt(drag_->second);
        painter.fillRect(QRectF(std::min(a, b), 0, std::abs(b - a), h), preview);
    }
}

std::optional<std::size_t> SpeedLane::segmentAt(QPointF point) const {
    const auto& segments = manualSegments(model_.document());
    // Last to first, because later outlines are drawn over earlier ones and the topmost should be
    // picked.
    for (std::size_t n = segments.size(); n-- > 0;) {
        const double xs = xAt(segments[n].fromMs);
        const double w = std::max(3.0, xAt(segments[n].toMs) - xs);
        if (point.x() >= xs && point.x() <= xs + w)
            return n;
    }
    return std::nullopt;
}

void SpeedLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressedAt_ = event->position();
}

void SpeedLane::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_)
        return;
    const QPointF moved = event->position() - *pressedAt_;
    // A small wobble during a click must not start a drag. Once drag_ is set the distance no
    // longer matters, and the preview may shrink back to nothing.
    if (!drag_ && std::hypot(moved.x(), moved.y()) < dragDistance)
        return;
    // Both ends go through timeAt, which clamps to the take, so dragging beyond the lane stops at
    // its edge.
    drag_ = std::pair{timeAt(pressedAt_->x()), timeAt(event->position().x())};
    update();
}

void SpeedLane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_)
        return;
    const QPointF pressed = *pressedAt_;
    pressedAt_.reset();
    if (!drag_) {
        // A click selects a manual segment and leaves the playhead where it is.
        if (const auto hit = segmentAt(pressed))
            model_.setSelection(TimelineSelection::speed(manualSegments(model_.document())[*hit].id()));
        return;
    }
    // The last times of the drag, not the release point: what the preview showed is what is added.
    const auto [from, to] = *drag_;
    // Cleared before the model is called, so a repaint it causes no longer draws the preview over
    // the new segment.
    drag_.reset();
    // The times may be in reverse order here after a drag to the left. When no segment is added,
    // the selection stays and the update below just removes the preview.
    if (const auto added = model_.addSpeedSegment(from, to, newSegmentRate))
        model_.setSelection(TimelineSelection::speed(added->id()));
    update();
}

QString SpeedLane::helpAt(QPointF point) const {
    if (const auto hit = segmentAt(point)) {
        const SpeedSegment& segment = manualSegments(model_.document())[*hit];
        return rateText(segment.rate) + QString::fromStdString(" from " + durationText(segment.fromMs, true) +
                                                               " to " + durationText(segment.toMs, true));
    }
    return QStringLiteral("Drag across the lane to speed up or slow down that part");
}

QString SpeedLane::accessibleValue() const {
    const auto count = manualSegments(model_.document()).size();
    if (count == 0)
        return QStringLiteral("No manual speed segments");
    return QString::number(count) + QStringLiteral(" manual speed segments");
}

}  // namespace clipmoor
