#pragma once
// The editor's timeline: the ruler with the playhead over the take's lanes. It shows the editor
// model and calls its operations; it keeps no document state.

#include <QWidget>
#include <functional>

#include "AppModels/editor/ReviewModel.h"

namespace clipmoor {

class TimelinePanel : public QWidget {
  public:
    struct Callbacks {
        // The music lane asks the window to show the sound settings.
        std::function<void()> openSoundSettings;
    };

    TimelinePanel(ReviewModel& model, Callbacks callbacks, QWidget* parent = nullptr);

  private:
    ReviewModel& model_;
    Callbacks callbacks_;
};

}  // namespace clipmoor
