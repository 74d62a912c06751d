/*
 * Gives the timeline lanes their common ground: the mapping between time and pixels, tooltips,
 * shared painting helpers, palette colors and accessibility. A lane supplies its own help text,
 * value and actions, which the event handler and LaneAccessible ask for when they are needed. The
 * time axis is derived from the model's raw duration and the widget's current width on every call,
 * so nothing has to be refreshed after a resize. Qt reaches LaneAccessible through a factory that
 * installLaneAccessibility registers.
 */
#include "AppViews/timeline/TimelineLane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

#include "AppViews/kit/KitColors.h"
#include "AppViews/timeline/TimelineGeometry.h"

namespace clipmoor {
namespace {

constexpr int laneRadius = 5;

}  // namespace

TimelineLane::TimelineLane(ReviewModel& model, const QString& name, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAccessibleName(name);
}

double TimelineLane::totalMs() const {
    // Raw time, the take before cuts and speed changes, so positions don't shift when an edit
    // alters the output length.
    return timeline::axisLength(model_.rawDurationMs());
}

double TimelineLane::laneWidth() const {
    return timeline::axisWidth(width());
}

double TimelineLane::xAt(double ms) const {
    return timeline::xOf(ms, totalMs(), laneWidth());
}

double TimelineLane::timeAt(double x) const {
    return timeline::tOf(x, totalMs(), laneWidth());
}

bool TimelineLane::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = helpAt(help->pos());
        // Captions and file names come from the agent or the user: never read as rich text.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text), this);
        // Handled even when there is no text, so the event does not go on to a parent that would
        // show its own tooltip.
        return true;
    }
    return QWidget::event(event);
}

QString TimelineLane::fittedText(const QString& text, const QFontMetricsF& metrics, double room) {
    QString line = text;
    // Each break becomes a space of the same length, so a text with several lines is measured and
    // drawn as one.
    for (const QChar lineBreak :
         {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        line.replace(lineBreak, QChar(u' '));
    if (line.isEmpty() || room <= 0)
        return {};
    if (metrics.horizontalAdvance(line) <= room)
        return line;
    const QString elided = metrics.elidedText(line, Qt::ElideRight, room);
    // Qt gives the ellipsis alone (or nothing) when no letter fits beside it.
    if (elided.isEmpty() || elided == QString(QChar(0x2026)))
        return {};
    return elided;
}

void TimelineLane::paintBackground(QPainter& painter, double opacity) const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), laneRadius, laneRadius);
    QColor fill = palette().color(QPalette::WindowText);
    // The opacity scales a base of 0.18, so a lane asking for 0.6 gets an alpha of 0.108.
    fill.setAlphaF(static_cast<float>(0.18 * opacity));
    painter.fillPath(shape, fill);
}

void TimelineLane::clipToLane(QPainter& painter, const QRect& dirty) const {
    // The rounding touches only the outer 5 points at each end, so between them a plain rectangle
    // clips just as well. QRect::right() is the last pixel inside: on a lane 600 wide, a dirty
    // area of 5 to 594 qualifies.
    if (dirty.left() >= laneRadius && dirty.right() < width() - laneRadius) {
        painter.setClipRect(dirty);
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), laneRadius, laneRadius);
    painter.setClipPath(shape);
}

void TimelineLane::paintKeptStretches(
    QPainter& painter, const std::function<QColor(const EditTimeline::Segment&)>& color) const {
    const auto& plan = model_.plan();
    if (!plan)
        return;
    for (const auto& segment : plan->timeline.segments) {
        const double xs = xAt(segment.rawStartMs);
        // Segments are placed by raw time, so what was cut stays visible as bare background
        // between them. The half point minimum keeps a very short segment from vanishing.
        painter.fillRect(QRectF(xs, 0, std::max(0.5, xAt(segment.rawEndMs) - xs), height()), color(segment));
    }
}

void TimelineLane::paintOutline(QPainter& painter, const QRectF& box, double radius, const QColor& color,
                                double width) {
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centered on its path, so moving it in by half its width keeps the outline inside
    // the box. A width of 2 moves it by 1.
    const double inset = width / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
}

QColor TimelineLane::accent() const {
    return palette().color(QPalette::Highlight);
}

QColor TimelineLane::primary() const {
    return palette().color(QPalette::WindowText);
}

QColor TimelineLane::secondary() const {
    return kit::secondaryText(palette());
}

QColor TimelineLane::tertiary() const {
    return kit::tertiaryText(palette());
}

namespace {

// A lane as one element: its children are painted, not widgets, so it reports them in its value.
class LaneAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit LaneAccessible(TimelineLane* lane) : QAccessibleWidget(lane, lane->accessibleRole()) {}

    // The cast is sound because the constructor takes nothing but a TimelineLane.
    TimelineLane* lane() const { return static_cast<TimelineLane*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return lane()->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return lane()->accessibleActions(); }
    void doAction(const QString& action) override {
        // Assistive tools can ask for an action on a disabled lane, which mouse input would not
        // reach.
        if (lane()->isEnabled())
            lane()->runAccessibleAction(action);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only a lane with the slider role offers the value interface. The cast matters: the
        // result travels as void*, and with two base classes the value part has a different
        // address from the object.
        if (type == QAccessible::ValueInterface && lane()->accessibleRole() == QAccessible::Slider)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // An adjustable element: the value is text; stepping goes through the increase and decrease
    // actions.
    QVariant currentValue() const override { return lane()->accessibleValue(); }
    // Does nothing, as the value is descriptive text that can't be turned back into a position.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return {}; }
    QVariant minimumValue() const override { return {}; }
    QVariant minimumStepSize() const override { return {}; }
};

QAccessibleInterface* laneFactory(const QString&, QObject* object) {
    // Returning null for other objects lets Qt go on to its remaining factories. Qt manages the
    // lifetime of the interface made here.
    if (auto* lane = dynamic_cast<TimelineLane*>(object))
        return new LaneAccessible(lane);
    return nullptr;
}

}  // namespace

void installLaneAccessibility() {
    // The static is initialized once, so calling this again does not register the factory a second
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(laneFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace clipmoor
