/*
 * Paints the music as a bar across the trimmed range, darkens it where its volume is lowered, and
 * marks each extra audio clip with a small badge. Everything shown comes from the model's document
 * at paint time, and the lane itself keeps just the open_ callback. A click seeks to the clicked
 * time and then calls open_, whereas the accessible press action calls open_ alone, having no
 * position to seek to. Hovering a badge gives the file name of its clip.
 */
#include <QAccessibleActionInterface>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <filesystem>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/timeline/TimelineGeometry.h"
#include "AppViews/timeline/TimelineLanes.h"
#include "TimelineSymbols.h"

namespace clipmoor {
namespace {

constexpr double barHeight = 24;
constexpr double markerWidth = 10;
constexpr double markerHeight = 18;

std::string lastComponent(const std::string& file) {
    // Keeps the folder out of what the user sees: "a/b/song.mp3" gives "song.mp3".
    return std::filesystem::path(file).filename().string();
}

}  // namespace

MusicLane::MusicLane(ReviewModel& model, std::function<void()> open, QWidget* parent)
    : TimelineLane(model, QStringLiteral("Sound lane"), parent), open_(std::move(open)) {}

void MusicLane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, 0.35);
    const RenderDocument& document = model_.document();
    const double h = height();

    if (!document.music) {
        painter.setFont(kit::styledFont(font(), "caption"));
        painter.setPen(tertiary());
        painter.drawText(QRectF(8, 0, width() - 8, h), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("No music: choose a track in Sound"));
    } else {
        const MusicSettings& music = *document.music;
        const auto [from, to] = model_.trimRange();
        const double lo = xAt(from);
        // A very short trim still gets a bar 6 points wide, which may then reach past the trim's
        // end.
        const QRectF bar(lo, (h - barHeight) / 2, std::max(6.0, xAt(to) - lo), barHeight);
        QPainterPath shape;
        shape.addRoundedRect(bar, 5, 5);
        QColor violet = kit::brandViolet();
        violet.setAlphaF(0.18f);
        painter.fillPath(shape, violet);

        QFont font = this->font();
        font.setPointSizeF(10.5);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // The note, the name and the level each show whole or not at all; a long name ends in an
        // ellipsis inside the bar.
        const double end = bar.right() - 6;
        double x = bar.left() + 6;
        // Room for the 10 point note between 6 point margins, so a bar narrower than 22 points
        // stays empty.
        if (x + 10 <= end) {
            timeline::paintSymbol(painter, "music.note", QRectF(x, bar.center().y() - 5, 10, 10), primary());
            // The note's 10 points plus a gap of 4.
            x += 14;
            std::string name = "Music";
            // The track's title wins over the file name, and "Music" remains when neither is
            // there.
            if (const auto track = model_.musicTrack())
                name = track->title;
            else if (music.file)
                name = lastComponent(*music.file);
            const QString title = QString::fromStdString(name);
            // Empty when not even one letter fits beside an ellipsis. The level is then left out
            // as well, so a percentage never stands without a name.
            const QString shown = fittedText(title, metrics, end - x);
            painter.setPen(primary());
            painter.drawText(QRectF(x, bar.top(), std::max(0.0, end - x), bar.height()),
                             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
            // Has no value for a volume of 0.99 or more, so music at about full level shows no
            // percentage.
            const auto percent = timeline::musicPercent(music.volume);
            if (percent && !shown.isEmpty()) {
                const QString level = QString::number(*percent) + QStringLiteral(" %");
                // The level starts 4 points after the text as drawn, which may be the shortened
                // name.
                x += metrics.horizontalAdvance(shown) + 4;
                if (x + metrics.horizontalAdvance(level) <= end) {
                    painter.setPen(secondary());
                    painter.drawText(QRectF(x, bar.top(), end - x, bar.height()),
                                     Qt::AlignVCenter | Qt::AlignLeft, level);
                }
            }
        }

        if (music.volumeRanges) {
            for (const VolumeRange& range : *music.volumeRanges) {
                const double xs = xAt(range.fromMs);
                // The quieter the range, the darker the shade: a volume of 0.2 gives 0.8 * 0.18 =
                // 0.144, an alpha of 37 out of 255. A volume of 1 or more gives 0 and leaves the
                // bar as it is.
                const double alpha = std::clamp((1 - range.volume) * 0.18, 0.0, 1.0);
                painter.fillRect(QRectF(xs, bar.top(), std::max(1.0, xAt(range.toMs) - xs), barHeight),
                                 QColor(0, 0, 0, static_cast<int>(alpha * 255 + 0.5)));
            }
        }
    }

    if (document.audio) {
        QColor mint = kit::brand(palette());
        mint.setAlphaF(0.85f);
        for (const AudioClip& clip : *document.audio) {
            // The marker shows where a clip starts, not how long it lasts, so its width is fixed.
            // helpAt uses the same left edge and markerWidth.
            const QRectF marker(xAt(model_.startMs(clip)), (h - markerHeight) / 2, markerWidth, markerHeight);
            QPainterPath shape;
            shape.addRoundedRect(marker, 4, 4);
            painter.fillPath(shape, mint);
            timeline::paintSymbol(painter, "waveform", marker.adjusted(1.5, 4.5, -1.5, -4.5), Qt::white);
        }
    }
}

void MusicLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    model_.seekToRawMs(timeAt(event->position().x()));
    // An empty std::function throws when called, hence the test here and in runAccessibleAction.
    if (open_)
        open_();
}

QString MusicLane::helpAt(QPointF point) const {
    const auto& audio = model_.document().audio;
    if (!audio)
        return {};
    // Walks backwards because later clips are painted over earlier ones, so the topmost marker
    // answers. Testing before the decrement keeps the unsigned index from wrapping, also for an
    // empty list.
    for (std::size_t n = audio->size(); n-- > 0;) {
        const double x = xAt(model_.startMs((*audio)[n]));
        if (point.x() >= x && point.x() <= x + markerWidth)
            return QString::fromStdString(lastComponent((*audio)[n].file));
    }
    return {};
}

QString MusicLane::accessibleValue() const {
    if (!model_.document().music)
        return QStringLiteral("No music");
    const auto track = model_.musicTrack();
    // Music without a known track is announced in general terms, although the painted bar may show
    // its file name.
    return track ? QString::fromStdString(track->title) : QStringLiteral("Your music");
}

QStringList MusicLane::accessibleActions() const {
    return {QAccessibleActionInterface::pressAction()};
}

void MusicLane::runAccessibleAction(const QString& action) {
    if (action == QAccessibleActionInterface::pressAction() && open_)
        open_();
}

}  // namespace clipmoor
