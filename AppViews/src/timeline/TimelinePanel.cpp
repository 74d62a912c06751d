#include "AppViews/timeline/TimelinePanel.h"

namespace clipmoor {

TimelinePanel::TimelinePanel(ReviewModel& model, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), model_(model), callbacks_(std::move(callbacks)) {
    setAccessibleName("Timeline");
    setMinimumHeight(120);
}

}  // namespace clipmoor
