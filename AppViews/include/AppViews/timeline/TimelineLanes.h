#pragma once
// The rows of the timeline, each a painted lane over the shared time axis: the ruler, the clip lane
// with its trim handles, the zoom, speed and caption lanes, and the sound lane. Clicks and drags
// become the model's seeks, selection and edits; the lanes store nothing but a drag under way.

#include <QPoint>
#include <QRectF>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "AppViews/timeline/TimelineLane.h"

namespace clipmoor {

// Ticks and labels; a press or drag seeks to the raw time under the pointer. Adjustable: a step
// pauses playback and moves the playhead a second.
class TimelineRuler final : public TimelineLane {
  public:
    TimelineRuler(ReviewModel& model, QWidget* parent);
    QString accessibleValue() const override;
    QStringList accessibleActions() const override;
    void runAccessibleAction(const QString& action) override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// What the plan keeps of the recording, the trim's dimmed ends and its two handles. A handle drag
// (from 10 points on) trims through the model, one undo step per continuous drag; a click seeks.
class ClipLane final : public TimelineLane {
  public:
    static constexpr double handleWidth = 8;
    static constexpr double handleDragDistance = 10;

    ClipLane(ReviewModel& model, QWidget* parent);
    QString accessibleValue() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QString helpAt(QPointF point) const override;

  private:
    enum class Handle { none, start, end };
    Handle handleAt(QPointF point) const;

    // The press that may become a handle drag.
    struct Press {
        QPointF at;
        Handle handle = Handle::none;
        bool dragging = false;
    };
    std::optional<Press> press_;
};

// The zooms as blocks; a click selects a block and seeks to its start, or clears the selection.
class ZoomLane final : public TimelineLane {
  public:
    ZoomLane(ReviewModel& model, QWidget* parent);
    QString accessibleValue() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QString helpAt(QPointF point) const override;

  private:
    // The index of the topmost block under the point.
    std::optional<std::size_t> zoomAt(QPointF point, const std::vector<ZoomBlock>& zooms) const;
};

// How fast each stretch plays and the manual speed segments; a drag across the lane draws a new
// 2× segment, a click on a manual segment selects it.
class SpeedLane final : public TimelineLane {
  public:
    static constexpr double dragDistance = 4;
    static constexpr double newSegmentRate = 2.0;

    SpeedLane(ReviewModel& model, QWidget* parent);
    QString accessibleValue() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QString helpAt(QPointF point) const override;

  private:
    std::optional<std::size_t> segmentAt(QPointF point) const;

    std::optional<QPointF> pressedAt_;
    // Raw times under the drag's start and its current point.
    std::optional<std::pair<double, double>> drag_;
};

// The steps' captions as blocks from one caption to the next; a click selects and seeks.
class CaptionLane final : public TimelineLane {
  public:
    CaptionLane(ReviewModel& model, QWidget* parent);
    QString accessibleValue() const override;
    // Repaints only the blocks of these steps (a caption edited in the inspector).
    void updateSteps(const std::set<std::int64_t>& steps);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QString helpAt(QPointF point) const override;

  private:
    std::vector<const TakeStep*> captionSteps() const;
    // Each caption block on the lane, in the order of the steps.
    std::vector<QRectF> captionBoxes(const std::vector<const TakeStep*>& steps) const;
    void paintCaptionContent(QPainter& painter, const QRectF& box, const TakeStep& step) const;
    std::optional<std::size_t> captionAt(QPointF point) const;
};

// The music over the trim, its lowered ranges and the extra clips; a click seeks there and opens
// the sound settings.
class MusicLane final : public TimelineLane {
  public:
    MusicLane(ReviewModel& model, std::function<void()> open, QWidget* parent);
    QString accessibleValue() const override;
    QStringList accessibleActions() const override;
    void runAccessibleAction(const QString& action) override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QString helpAt(QPointF point) const override;

  private:
    std::function<void()> open_;
};

}  // namespace clipmoor
