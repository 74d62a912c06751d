#include <QAccessibleActionInterface>
#include <QMouseEvent>
#include <QPainter>
#include <limits>

#include "AppModels/text/DurationText.h"
#include "AppViews/timeline/TimelineGeometry.h"
#include "AppViews/timeline/TimelineLanes.h"

namespace clipmoor {

TimelineRuler::TimelineRuler(ReviewModel& model, QWidget* parent)
    : TimelineLane(model, QStringLiteral("Timeline ruler"), parent) {}

void TimelineRuler::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QFont font = this->font();
    font.setPointSizeF(9);
    painter.setFont(font);
    const QColor color = secondary();
    painter.setPen(color);
    const double bottom = height();
    const QFontMetricsF metrics(font);
    const QRectF dirty(event->rect());
    // Ticks apart from the painted part (all but one or two while the playhead moves) are not set; the
    // last tick's label is the widest.
    const std::vector<double> ticks = timeline::tickTimes(totalMs(), laneWidth());
    const auto labelOf = [](double t) { return QString::fromStdString(timeline::tickLabel(t)); };
    const double reach = ticks.empty() ? 0 : 2 + metrics.horizontalAdvance(labelOf(ticks.back()));
    const double baseline = 5 + (metrics.ascent() - metrics.descent()) / 2;
    for (std::size_t n = 0; n < ticks.size(); ++n) {
        const double x = xAt(ticks[n]);
        // A label near the lane's end moves left to end there, so it reaches back this far.
        if (x - reach > dirty.right() + 1)
            break;
        if (x + reach < dirty.left())
            continue;
        // The tick on the lane's end is drawn on its last point.
        painter.fillRect(QRectF(std::min(x, laneWidth() - 1), bottom - 5, 1, 5), color);
        const QString label = labelOf(ticks[n]);
        const double width = metrics.horizontalAdvance(label);
        // Only a label that would run past the lane's end needs to know where the one before ends.
        double previousEnd = -std::numeric_limits<double>::infinity();
        if (x + 2 + width > laneWidth() && n > 0)
            previousEnd = xAt(ticks[n - 1]) + 2 + metrics.horizontalAdvance(labelOf(ticks[n - 1]));
        const auto at = timeline::tickLabelX(x, width, laneWidth(), previousEnd);
        if (at)
            painter.drawText(QPointF(*at, baseline), label);
    }
}

void TimelineRuler::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        model_.seekToRawMs(timeAt(event->position().x()));
}

void TimelineRuler::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        model_.seekToRawMs(timeAt(event->position().x()));
}

QString TimelineRuler::accessibleValue() const {
    return QString::fromStdString(durationText(model_.rawPlayheadMs(), true));
}

QStringList TimelineRuler::accessibleActions() const {
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
}

void TimelineRuler::runAccessibleAction(const QString& action) {
    const double step = action == QAccessibleActionInterface::increaseAction()   ? 1000
                        : action == QAccessibleActionInterface::decreaseAction() ? -1000
                                                                                 : 0;
    if (step == 0)
        return;
    model_.player().pause();
    model_.seekToMs(model_.playheadMs() + step);
}

}  // namespace clipmoor
