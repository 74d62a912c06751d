#pragma once
// The export sheet: the presets and stills to export for the open take and the Export button.

#include <QDialog>

#include "AppModels/editor/ReviewModel.h"

namespace clipmoor {

class ExportSheetView : public QDialog {
  public:
    ExportSheetView(ReviewModel& model, QWidget* parent = nullptr);

  private:
    ReviewModel& model_;
};

}  // namespace clipmoor
