#pragma once
// The title card or end card section: its title and subtitle fields. It keeps nothing of its own:
// the fields show the model's document and each keystroke is the model's card edit (a burst of
// typing is one undo step).

#include <QLineEdit>
#include <QWidget>

#include "AppModels/editor/ReviewModel.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class CardSection : public QWidget {
  public:
    CardSection(ReviewModel& model, bool end, QWidget* parent = nullptr);

    QLineEdit* titleField() const { return title_; }
    QLineEdit* subtitleField() const { return subtitle_; }

  private:
    void refresh();

    ReviewModel& model_;
    bool end_;
    QLineEdit* title_;
    QLineEdit* subtitle_;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
