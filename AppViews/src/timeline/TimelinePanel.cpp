/*
 * Builds the timeline as rows of a label beside a lane, with one transparent playhead widget laid
 * over them all. The model's notifications arrive in modelChanged, which compares the model with
 * the snapshot in shown_ and picks the smallest repaint: every lane, the edited caption blocks, or
 * only the playhead's strip. The playhead remembers where it was last painted, so a move repaints
 * just the old strip and the new one. The constructor fills the rows first, then makes the
 * playhead, then subscribes, because modelChanged uses both.
 */
#include "AppViews/timeline/TimelinePanel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/timeline/TimelineGeometry.h"
#include "AppViews/timeline/TimelineLanes.h"
#include "TimelineSymbols.h"

namespace clipmoor {
namespace {

// A row's label column: the lane's symbol and title, as wide on every row.
class LaneLabel final : public QWidget {
  public:
    // The symbol is kept as a bare pointer, so its text must outlive the label; the rows below
    // pass string literals.
    LaneLabel(QString title, const char* symbol, QWidget* parent)
        : QWidget(parent), title_(std::move(title)), symbol_(symbol) {
        setFixedWidth(static_cast<int>(timeline::labelColumnWidth));
        setAccessibleName(title_);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // The ruler's row has no title: its label paints nothing but still takes up the column,
        // which keeps the ruler in line with the lanes.
        if (title_.isEmpty())
            return;
        QPainter painter(this);
        const QColor ink = kit::secondaryText(palette());
        double x = 0;
        if (symbol_) {
            timeline::paintSymbol(painter, symbol_, QRectF(0, (height() - 14) / 2.0, 14, 14), ink);
            x = 19;
        }
        painter.setFont(kit::styledFont(font(), "caption", QFont::Medium));
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
    }

  private:
    QString title_;
    const char* symbol_;
};

}  // namespace

TimelinePanel::TimelinePanel(ReviewModel& model, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), model_(model), callbacks_(std::move(callbacks)) {
    installLaneAccessibility();
    setAccessibleName("Timeline");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(6);
    struct Row {
        const char* title;
        const char* symbol;
        int height;
        TimelineLane* lane;
    };
    // The order here is the order on screen and in lanes_. resizeEvent takes the first and last
    // entries as the playhead's top and bottom, and captionLane_ is kept apart for repaints of
    // single blocks.
    const Row made[] = {
        {"", nullptr, 18, new TimelineRuler(model, this)},
        {"Clip", "film", 30, new ClipLane(model, this)},
        {"Zoom", "plus.magnifyingglass", 30, new ZoomLane(model, this)},
        {"Speed", "gauge.with.dots.needle.67percent", 30, new SpeedLane(model, this)},
        {"Captions", "captions.bubble", 30, captionLane_ = new CaptionLane(model, this)},
        {"Sound", "music.note", 30,
         new MusicLane(
             model,
             [this] {
                 if (callbacks_.openSoundSettings)
                     callbacks_.openSoundSettings();
             },
             this)},
    };
    for (const Row& row : made) {
        auto* line = new QHBoxLayout;
        // No gap between label and lane: the playhead finds a lane's left edge by adding the
        // column width alone.
        line->setSpacing(0);
        line->addWidget(new LaneLabel(QString::fromUtf8(row.title), row.symbol, this));
        row.lane->setFixedHeight(row.height);
        line->addWidget(row.lane, 1);
        rows->addLayout(line);
        lanes_.push_back(row.lane);
    }
    rows->addStretch(1);

    playhead_ = new TimelinePlayhead(model, this);
    playhead_->raise();
    subscription_ = model_.observe([this] { modelChanged(); });
    modelChanged();
}

void TimelinePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The playhead covers the rows from the ruler's top to the last lane's bottom.
    // The layout has placed the rows by now (it sees the resize first).
    const QRect first = lanes_.front()->geometry();
    const QRect last = lanes_.back()->geometry();
    // The playhead starts at the labels' left edge, not the lanes', so position() has to add the
    // label column's width to every x.
    const int left = first.left() - static_cast<int>(timeline::labelColumnWidth);
    playhead_->setGeometry(QRect(QPoint(left, first.top()), QPoint(first.right(), last.bottom())));
    playhead_->update();
}

void TimelinePanel::modelChanged() {
    const bool planned = model_.plan() != nullptr;
    if (isEnabled() != planned)
        setEnabled(planned);
    Shown now{model_.take() ? &*model_.take() : nullptr, model_.plan().get(), {}, model_.selection()};
    // The document is compared in place: a playhead tick copies nothing and repaints only the line.
    if (!shown_ || shown_->take != now.take || shown_->plan != now.plan ||
        shown_->selection != now.selection || !(shown_->document == model_.document())) {
        // A keystroke in a caption field changes one step's caption: only its block is repainted.
        std::optional<std::vector<CaptionEdit>> captionsBefore;
        if (shown_ && shown_->take == now.take && shown_->plan == now.plan &&
            shown_->selection == now.selection) {
            // Only the captions are copied. After the swap the snapshot holds the new captions and
            // this vector the old ones, so if the documents now compare equal, nothing but
            // captions differed. The altered snapshot needs no undoing, since it is replaced just
            // below.
            std::vector<CaptionEdit> captions = model_.document().captions;
            std::swap(shown_->document.captions, captions);
            if (shown_->document == model_.document())
                captionsBefore = std::move(captions);
        }
        now.document = model_.document();
        shown_ = std::move(now);
        if (captionsBefore) {
            captionLane_->updateSteps(changedCaptionSteps(*captionsBefore, shown_->document.captions));
        } else {
            for (TimelineLane* lane : lanes_)
                lane->update();
            playhead_->update();
        }
    }
    playhead_->setVisible(planned);
    playhead_->follow();
}

// ---- Playhead ----

TimelinePlayhead::TimelinePlayhead(ReviewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// On an axis of 10,000 ms, a playhead at 2,500 ms and lanes 400 wide give the label column's width
// plus 100. The lower bound of 1 keeps the scale positive while the panel is narrower than its
// labels.
double TimelinePlayhead::position() const {
    const double total = timeline::axisLength(model_.rawDurationMs());
    const double r = std::clamp(model_.rawPlayheadMs(), 0.0, total);
    return timeline::labelColumnWidth + r / total * std::max(1.0, width() - timeline::labelColumnWidth);
}

// Covers the triangle, which reaches 5 to either side, with room for smoothed edges: at 100.7 the
// strip runs from 94 to 107 and the triangle from 95.7 to 105.7.
QRect TimelinePlayhead::area(double position) const {
    return QRect(static_cast<int>(std::floor(position)) - 6, 0, 13, height());
}

void TimelinePlayhead::follow() {
    const double now = position();
    // painted_ is set by paintEvent, not here, so several moves before one paint still mark the
    // strip that is on screen.
    if (now == painted_)
        return;
    update(area(painted_));
    update(area(now));
}

void TimelinePlayhead::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double p = position();
    painted_ = p;
    const QColor accent = palette().color(QPalette::Highlight);
    painter.fillRect(QRectF(p - 0.75, 0, 1.5, height()), accent);
    timeline::paintSymbol(painter, "arrowtriangle.down.fill", QRectF(p - 5, -3, 10, 10), accent);
}

}  // namespace clipmoor
