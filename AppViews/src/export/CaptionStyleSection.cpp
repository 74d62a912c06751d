#include "AppViews/export/CaptionStyleSection.h"

namespace clipmoor {

CaptionStyleSection::CaptionStyleSection(ReviewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAccessibleName("Caption Style");
}

}  // namespace clipmoor
