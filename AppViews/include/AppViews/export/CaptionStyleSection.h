#pragma once
// The caption look section (style, position, size, weight, colours, background, reset, a warning
// for unreadable colours) followed by the title card and end card sections. Nothing is kept here:
// every control shows the model's document afresh at each change and edits it through the review
// model's caption-look operations, which make the undo steps.

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <optional>

#include "AppModels/editor/CaptionLookForm.h"
#include "AppModels/editor/ReviewModel.h"
#include "AppViews/export/CardSection.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class CaptionStyleSection : public QWidget {
  public:
    CaptionStyleSection(ReviewModel& model, QWidget* parent = nullptr);

    QComboBox* stylePicker() const { return style_; }
    QComboBox* positionPicker() const { return position_; }
    QComboBox* weightPicker() const { return weight_; }
    // The size buttons in their table order (S, M, L, XL).
    QList<QAbstractButton*> sizeButtons() const { return size_->buttons(); }
    QCheckBox* backgroundToggle() const { return background_; }
    QToolButton* textColorButton() const { return textColor_; }
    QToolButton* backgroundColorButton() const { return backgroundColor_; }
    bool showsBackgroundColor() const;
    QPushButton* resetButton() const { return reset_; }
    QWidget* warning() const { return warning_; }
    // The colour dialog a colour button opened (the background's with alpha), or null.
    QColorDialog* colorDialog() const { return dialog_; }
    CardSection* titleCard() const { return titleCard_; }
    CardSection* endCard() const { return endCard_; }

  private:
    void refresh();
    void pickColor(bool background);

    ReviewModel& model_;
    QFormLayout* form_;
    QComboBox* style_;
    QComboBox* position_;
    QButtonGroup* size_;
    QComboBox* weight_;
    QToolButton* textColor_;
    QCheckBox* background_;
    QToolButton* backgroundColor_;
    QPushButton* reset_;
    QWidget* warning_;
    QColorDialog* dialog_ = nullptr;
    // The colours the swatches show.
    std::optional<CaptionColor> shownText_;
    std::optional<CaptionColor> shownBackground_;
    CardSection* titleCard_;
    CardSection* endCard_;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
