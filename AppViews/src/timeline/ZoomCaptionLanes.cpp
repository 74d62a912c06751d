/*
 * Paints the zoom and caption lanes and turns a click on a block into a selection and a seek to
 * the block's start. Each paint, click and help request reads the model afresh and gets its blocks
 * from the same span functions, so a click lands on what is drawn. Hit tests run from the last
 * block to the first, because later blocks are painted over earlier ones. In the caption lane,
 * steps, spans and boxes share one position, while a step's own index names it in selections and
 * updates.
 */
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/timeline/TimelineGeometry.h"
#include "AppViews/timeline/TimelineLanes.h"
#include "TimelineSymbols.h"

namespace clipmoor {
namespace {

// In a lane 30 high this leaves 3 above and below the block.
constexpr double captionBlockHeight = 24;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

}  // namespace

// ---- Zoom lane ----

ZoomLane::ZoomLane(ReviewModel& model, QWidget* parent)
    : TimelineLane(model, QStringLiteral("Zoom lane"), parent) {}

void ZoomLane::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, 0.35);
    QFont font = this->font();
    font.setPointSizeF(10);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);

    const auto& selection = model_.selection();
    const double h = height();
    const QRectF dirty(event->rect());
    for (const ZoomBlock& zoom : model_.zooms()) {
        const timeline::Span span = timeline::zoomSpan(zoom, totalMs(), laneWidth());
        const QRectF box(span.x, 0, span.width, h);
        // A block outside the area to repaint is skipped before its path and text are made.
        if (!box.intersects(dirty))
            continue;
        QPainterPath body;
        body.addRoundedRect(box, 5, 5);
        painter.fillPath(body, withAlpha(kit::brandViolet(), zoom.enabled ? 0.85 : 0.22));
        const QString label = QString::fromStdString(timeline::zoomLabel(zoom.scale));
        // A label shows whole or not at all.
        if (timeline::showsZoomLabel(span.width) &&
            QFontMetricsF(font).horizontalAdvance(label) <= span.width - 4) {
            painter.setPen(zoom.enabled ? QColor(Qt::white) : secondary());
            painter.drawText(box, Qt::AlignCenter, label);
        }
        if (selection == TimelineSelection::zoom(zoom.id()))
            paintOutline(painter, box, 5, primary(), 2);
    }
}

// Only x is compared, so a click at any height of the lane counts, and both edges belong to the
// block. The loop tests n before lowering it, which lets the unsigned counter reach 0 and makes an
// empty list fall straight through. The result is a position in the list passed in and is good for
// that list only.
std::optional<std::size_t> ZoomLane::zoomAt(QPointF point, const std::vector<ZoomBlock>& zooms) const {
    for (std::size_t n = zooms.size(); n-- > 0;) {
        const timeline::Span span = timeline::zoomSpan(zooms[n], totalMs(), laneWidth());
        if (point.x() >= span.x && point.x() <= span.x + span.width)
            return n;
    }
    return std::nullopt;
}

void ZoomLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A local copy, so the position found by zoomAt still fits after setSelection has run.
    const std::vector<ZoomBlock> zooms = model_.zooms();
    if (const auto hit = zoomAt(event->position(), zooms)) {
        model_.setSelection(TimelineSelection::zoom(zooms[*hit].id()));
        model_.seekToRawMs(zooms[*hit].startMs);
    } else {
        // A click beside the blocks clears the selection and seeks to the clicked time; in the
        // caption lane such a click does nothing.
        model_.setSelection(std::nullopt);
        model_.seekToRawMs(timeAt(event->position().x()));
    }
}

QString ZoomLane::helpAt(QPointF point) const {
    const std::vector<ZoomBlock> zooms = model_.zooms();
    const auto hit = zoomAt(point, zooms);
    return hit ? QString::fromStdString(timeline::zoomHelp(zooms[*hit])) : QString();
}

QString ZoomLane::accessibleValue() const {
    return QString::fromStdString(timeline::zoomsValue(model_.zooms()));
}

// ---- Caption lane ----

CaptionLane::CaptionLane(ReviewModel& model, QWidget* parent)
    : TimelineLane(model, QStringLiteral("Captions lane"), parent) {}

// The pointers lead into the model's own take, so the list is built anew for each use and must not
// be kept past a change of take. Without a take it is empty, and paintEvent then shows the same
// text as for a take without captions.
std::vector<const TakeStep*> CaptionLane::captionSteps() const {
    std::vector<const TakeStep*> steps;
    if (const auto& take = model_.take())
        for (const TakeStep& step : take->log.steps)
            if (step.caption)
                steps.push_back(&step);
    return steps;
}

void CaptionLane::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, 0.35);
    const std::vector<const TakeStep*> steps = captionSteps();
    if (steps.empty()) {
        painter.setFont(kit::styledFont(font(), "caption"));
        painter.setPen(tertiary());
        painter.drawText(QRectF(8, 0, width() - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("No captions in this take"));
        return;
    }
    QFont font = this->font();
    font.setPointSizeF(10.5);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    const QColor mint = kit::brand(palette());
    const auto& selection = model_.selection();
    std::vector<double> times;
    times.reserve(steps.size());
    for (const TakeStep* step : steps)
        times.push_back(step->tMs);
    // A block's width depends on the next caption's time, so all times go in even when one block
    // is repainted. Captions at 1,000 and 4,000 ms of a 10,000 ms take, on 1,000 points, give
    // blocks at 100 and 400 that are 298 and 598 wide, each ending 2 short of the next block or
    // the end.
    const auto spans = timeline::captionSpans(times, model_.rawDurationMs(), totalMs(), laneWidth());
    const double top = (height() - captionBlockHeight) / 2;
    const QRectF dirty = QRectF(event->rect());
    for (std::size_t n = 0; n < steps.size(); ++n) {
        const QRectF box(spans[n].x, top, spans[n].width, captionBlockHeight);
        if (!box.intersects(dirty))
            continue;
        const bool hidden = model_.isCaptionHidden(*steps[n]);
        QPainterPath shape;
        shape.addRoundedRect(box, 5, 5);
        painter.fillPath(shape, withAlpha(mint, hidden ? 0.08 : 0.24));
        // A block narrower than its padding has no room for text (a long take's many captions).
        if (box.width() > 12)
            paintCaptionContent(painter, box, *steps[n]);
        if (selection == TimelineSelection::caption(steps[n]->index))
            paintOutline(painter, box, 5, primary(), 2);
    }
}

// Uses the font already set on the painter, both to measure and to draw. A hidden caption's eye
// takes 10 and a gap of 4: a box 60 wide has 48 inside its padding, which leaves 34 for the text.
void CaptionLane::paintCaptionContent(QPainter& painter, const QRectF& box, const TakeStep& step) const {
    QRectF content = box.adjusted(6, 0, -6, 0);
    const bool hidden = model_.isCaptionHidden(step);
    const QColor ink = hidden ? secondary() : primary();
    if (hidden) {
        // The mark shows whole or not at all.
        if (content.width() < 10)
            return;
        timeline::paintSymbol(painter, "eye.slash", QRectF(content.left(), box.center().y() - 5, 10, 10),
                              ink);
        content.setLeft(content.left() + 14);
    }
    // A long text ends in an ellipsis inside its own block.
    const QString text = fittedText(QString::fromStdString(model_.captionText(step)),
                                    QFontMetricsF(painter.font()), content.width());
    if (text.isEmpty())
        return;
    painter.setPen(ink);
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

// Must place blocks exactly as paintEvent does, since both repaints of single blocks and hit tests
// rely on it.
std::vector<QRectF> CaptionLane::captionBoxes(const std::vector<const TakeStep*>& steps) const {
    std::vector<double> times;
    for (const TakeStep* step : steps)
        times.push_back(step->tMs);
    const auto spans = timeline::captionSpans(times, model_.rawDurationMs(), totalMs(), laneWidth());
    const double top = (height() - captionBlockHeight) / 2;
    std::vector<QRectF> boxes;
    for (const auto& span : spans)
        boxes.emplace_back(span.x, top, span.width, captionBlockHeight);
    return boxes;
}

// The set holds the steps' own indexes, not positions in the list. Blocks are placed by time
// alone, so an edited text moves none of them and repainting the changed ones is enough.
void CaptionLane::updateSteps(const std::set<std::int64_t>& changed) {
    const std::vector<const TakeStep*> steps = captionSteps();
    const std::vector<QRectF> boxes = captionBoxes(steps);
    for (std::size_t n = 0; n < steps.size(); ++n) {
        // The outline of a selected block reaches past it.
        if (changed.contains(steps[n]->index))
            update(boxes[n].toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

// Here the height counts too: a click in the margin above or below a block misses it.
std::optional<std::size_t> CaptionLane::captionAt(QPointF point) const {
    const std::vector<QRectF> boxes = captionBoxes(captionSteps());
    for (std::size_t n = boxes.size(); n-- > 0;) {
        if (boxes[n].contains(point))
            return n;
    }
    return std::nullopt;
}

void CaptionLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const auto hit = captionAt(event->position());
    if (!hit)
        return;
    // The list is built a second time, in the same order as the one captionAt searched. The
    // reference leads to the step in the take, not into this temporary list, so it stays usable on
    // the lines below.
    const TakeStep& step = *captionSteps()[*hit];
    model_.setSelection(TimelineSelection::caption(step.index));
    model_.seekToRawMs(step.tMs);
}

QString CaptionLane::helpAt(QPointF point) const {
    const auto hit = captionAt(point);
    return hit ? QString::fromStdString(model_.captionText(*captionSteps()[*hit])) : QString();
}

// Hidden captions are counted too.
QString CaptionLane::accessibleValue() const {
    return QString::number(captionSteps().size()) + QStringLiteral(" captions");
}

}  // namespace clipmoor
