/*
 * Draws small marks chosen by name. paintSymbol finds the drawing in a fixed table, maps a 24-unit
 * grid onto a square centred in the box, sets a round pen in the wanted colour with no brush, and
 * calls the drawing. The drawings work in grid units and take any fill from the pen, and they may
 * change the painter freely because paintSymbol saves its state before and restores it after.
 */
#include "TimelineSymbols.h"

#include <QPainterPath>
#include <QPen>

namespace clipmoor::timeline {
namespace {

// Each drawing is on a 24 × 24 grid.
void film(QPainter& p) {
    p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
    p.drawLine(QPointF(7.5, 4), QPointF(7.5, 20));
    p.drawLine(QPointF(16.5, 4), QPointF(16.5, 20));
    p.drawLine(QPointF(3, 12), QPointF(7.5, 12));
    p.drawLine(QPointF(16.5, 12), QPointF(21, 12));
}

void magnifierPlus(QPainter& p) {
    p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
    p.drawLine(QPointF(15.5, 15.5), QPointF(21, 21));
    p.drawLine(QPointF(7.5, 10.5), QPointF(13.5, 10.5));
    p.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 13.5));
}

void gauge(QPainter& p) {
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
    // the upper half of a circle centred on (12, 14), where the needle starts.
    p.drawArc(QRectF(3, 5, 18, 18), 0, 180 * 16);
    p.drawLine(QPointF(3, 14), QPointF(21, 14));
    p.drawLine(QPointF(12, 14), QPointF(17, 8));
}

void captionBubble(QPainter& p) {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2.5, 4, 19, 13), 3, 3);
    bubble.moveTo(8, 17);
    bubble.lineTo(8, 21);
    bubble.lineTo(12, 17);
    p.drawPath(bubble);
    p.drawLine(QPointF(6, 9), QPointF(12, 9));
    p.drawLine(QPointF(14, 9), QPointF(18, 9));
    p.drawLine(QPointF(6, 12.5), QPointF(15, 12.5));
}

void musicNote(QPainter& p) {
    p.drawLine(QPointF(9, 18), QPointF(9, 4.5));
    p.drawLine(QPointF(9, 4.5), QPointF(19, 2.5));
    p.drawLine(QPointF(19, 2.5), QPointF(19, 16));
    // The note heads are solid, so they need a brush; it takes the pen's colour.
    const QBrush fill = p.pen().brush();
    p.setBrush(fill);
    p.drawEllipse(QPointF(6.5, 18), 2.8, 2.3);
    p.drawEllipse(QPointF(16.5, 16), 2.8, 2.3);
}

void eyeSlash(QPainter& p) {
    QPainterPath eye;
    eye.moveTo(2, 12);
    eye.quadTo(12, 2, 22, 12);
    eye.quadTo(12, 22, 2, 12);
    p.drawPath(eye);
    p.drawEllipse(QPointF(12, 12), 3, 3);
    p.drawLine(QPointF(4, 3), QPointF(20, 21));
}

void waveform(QPainter& p) {
    const double heights[] = {4, 10, 16, 8, 12, 4};
    for (int n = 0; n < 6; ++n) {
        const double x = 4.5 + n * 3;
        p.drawLine(QPointF(x, 12 - heights[n] / 2), QPointF(x, 12 + heights[n] / 2));
    }
}

void triangleDown(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(3, 4);
    triangle.lineTo(21, 4);
    triangle.lineTo(12, 20);
    triangle.closeSubpath();
    p.fillPath(triangle, p.pen().brush());
}

}  // namespace

void paintSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color) {
    using Drawing = void (*)(QPainter&);
    struct Entry {
        std::string_view name;
        Drawing draw;
    };
    static constexpr Entry drawings[] = {
        {"film", film},
        {"plus.magnifyingglass", magnifierPlus},
        {"gauge.with.dots.needle.67percent", gauge},
        {"captions.bubble", captionBubble},
        {"music.note", musicNote},
        {"eye.slash", eyeSlash},
        {"waveform", waveform},
        {"arrowtriangle.down.fill", triangleDown},
    };
    for (const Entry& entry : drawings) {
        if (entry.name != name)
            continue;
        // The shorter side sets the scale, so a mark is never stretched: a box of 20 × 10 gets a
        // 10 × 10 drawing with 5 free at each side.
        const double side = std::min(box.width(), box.height());
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
        painter.scale(side / 24, side / 24);
        // The width is in grid units and shrinks with the drawing: in a box of 14 a line is about
        // 1.2 thick.
        QPen pen(color, 2.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        entry.draw(painter);
        painter.restore();
        return;
    }
}

}  // namespace clipmoor::timeline
