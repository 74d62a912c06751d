#include <QAccessibleActionInterface>
#include <QMouseEvent>
#include <QPainter>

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
    const double reach =
        ticks.empty()
            ? 0
            : 2 + metrics.horizontalAdvance(QString::fromStdString(timeline::tickLabel(ticks.back())));
    for (double t : ticks) {
        const double x = xAt(t);
        if (x > dirty.right() + 1)
            break;
        if (x + reach < dirty.left())
            continue;
        const QString label = QString::fromStdString(timeline::tickLabel(t));
        painter.fillRect(QRectF(x, bottom - 5, 1, 5), color);
        painter.drawText(QPointF(x + 2, 5 + (metrics.ascent() - metrics.descent()) / 2), label);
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
