#pragma once
// The caption look section: the captions' colours and style, edited through the editor model.

#include <QWidget>

#include "AppModels/editor/ReviewModel.h"

namespace clipmoor {

class CaptionStyleSection : public QWidget {
  public:
    CaptionStyleSection(ReviewModel& model, QWidget* parent = nullptr);

  private:
    ReviewModel& model_;
};

}  // namespace clipmoor
