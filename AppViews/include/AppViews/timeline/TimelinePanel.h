#pragma once
// The editor's timeline: the ruler with the playhead over the take's lanes. It shows the editor
// model and calls its operations; it keeps no document state. Every row's lane starts 78 points
// from the rows' leading edge, so all lanes share one time axis and the playhead lies over each.

#include <QWidget>
#include <functional>
#include <optional>

#include "AppModels/editor/ReviewModel.h"

namespace clipmoor {

class CaptionLane;
class TimelineLane;
class TimelinePlayhead;

class TimelinePanel : public QWidget {
  public:
    struct Callbacks {
        // The music lane asks the window to show the sound settings.
        std::function<void()> openSoundSettings;
    };

    TimelinePanel(ReviewModel& model, Callbacks callbacks, QWidget* parent = nullptr);

    // The rows' lanes in order: ruler, clip, zoom, speed, captions, sound.
    const std::vector<TimelineLane*>& lanes() const { return lanes_; }
    TimelinePlayhead& playhead() const { return *playhead_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // What the lanes draw from; the playhead alone moves while only the time changes.
    struct Shown {
        const void* take = nullptr;
        const void* plan = nullptr;
        RenderDocument document;
        std::optional<TimelineSelection> selection;
    };
    void modelChanged();

    ReviewModel& model_;
    Callbacks callbacks_;
    std::vector<TimelineLane*> lanes_;
    CaptionLane* captionLane_ = nullptr;
    TimelinePlayhead* playhead_ = nullptr;
    std::optional<Shown> shown_;
    Observers::Subscription subscription_;
};

// The line and triangle at the raw playhead, over every row; it takes no clicks.
class TimelinePlayhead final : public QWidget {
  public:
    TimelinePlayhead(ReviewModel& model, QWidget* parent);
    // Where the line's centre lies, in the rows' coordinates.
    double position() const;
    // Repaints the old and the new place when the playhead moved.
    void follow();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect area(double position) const;

    ReviewModel& model_;
    double painted_ = -1;
};

}  // namespace clipmoor
