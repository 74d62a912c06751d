#pragma once
// What every row of the timeline shares: the model, the time axis over the lane's own width, the
// lane colours, per-point help text, and the accessibility the row reports (one element with a
// label, a value and, for some rows, actions). A lane paints from the model in paintEvent and keeps
// no document state.

#include <QAccessible>
#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "AppModels/editor/ReviewModel.h"

class QFontMetricsF;
class QPainter;

namespace clipmoor {

class TimelineLane : public QWidget {
  public:
    TimelineLane(ReviewModel& model, const QString& name, QWidget* parent);

    // T: the loaded take's length (at least 1 ms).
    double totalMs() const;
    // W: the lane's width (at least 1 point).
    double laneWidth() const;
    double xAt(double ms) const;
    double timeAt(double x) const;

    // What assistive technology reads and does.
    virtual QString accessibleValue() const { return {}; }
    virtual QStringList accessibleActions() const { return {}; }
    virtual void runAccessibleAction(const QString& /*action*/) {}
    // An adjustable lane reads as a slider, a lane that opens something as a button.
    virtual QAccessible::Role accessibleRole() const { return QAccessible::Graphic; }

  protected:
    bool event(QEvent* event) override;
    // Help text for the point, as plain text; empty for none.
    virtual QString helpAt(QPointF /*point*/) const { return {}; }

    void paintBackground(QPainter& painter, double opacity) const;
    // Keeps what the painter draws next inside the lane's rounded shape and the part being painted. A
    // part clear of the rounded ends (the playhead's strip, on every tick) is clipped as a rectangle.
    void clipToLane(QPainter& painter, const QRect& dirty) const;
    // One full-height bar per stretch the plan keeps (at least half a point wide), in its colour.
    void paintKeptStretches(QPainter& painter,
                            const std::function<QColor(const EditTimeline::Segment&)>& color) const;
    // A border of that width drawn inside a rounded rectangle (a selected block's outline).
    static void paintOutline(QPainter& painter, const QRectF& box, double radius, const QColor& color,
                             double width);
    // A block's text on one line, cut with an ellipsis to `room` points; empty when not even its first
    // letter and the ellipsis fit, so a narrow block shows no sliver of a letter.
    static QString fittedText(const QString& text, const QFontMetricsF& metrics, double room);
    QColor accent() const;
    QColor primary() const;
    QColor secondary() const;
    QColor tertiary() const;

    ReviewModel& model_;
};

// One accessibility element per lane, for every lane of the timeline.
void installLaneAccessibility();

}  // namespace clipmoor
