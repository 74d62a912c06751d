#pragma once
// The strip under the preview with the last export's progress and results.

#include <QWidget>

#include "AppModels/editor/ReviewModel.h"
#include "AppViews/main/Reveal.h"

namespace clipmoor {

class ExportResultsBar : public QWidget {
  public:
    ExportResultsBar(ReviewModel& model, FileRevealer& revealer, QWidget* parent = nullptr);

  private:
    ReviewModel& model_;
    FileRevealer& revealer_;
};

}  // namespace clipmoor
