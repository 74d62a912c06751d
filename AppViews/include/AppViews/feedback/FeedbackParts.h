#pragma once
// The small views the Send Feedback window is made of: the result screen that replaces the form
// once a report went out or waits (FeedbackDone), one attachment of the list (AttachmentRow) and
// the popup list of recent takes (TakePicker). Each shows what it is given and reports the user's
// choice through the action it was given; none changes a draft itself.
//
// Text that an agent or a file system wrote (names, references, titles) is shown as plain text.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppFeature/feedback/FeedbackFormModel.h"
#include "AppViews/kit/ElidedLabel.h"
#include "AppViews/kit/KitWidgets.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/time/MainThread.h"
#include "Feedback/FeedbackReport.h"

namespace clipmoor {

class FeedbackDone : public QWidget {
  public:
    FeedbackDone(const FeedbackFormState::Done& done, const QColor& tone, std::function<void()> close,
                 Scheduler& scheduler, QWidget* parent = nullptr);
    QPushButton* doneButton() const { return done_; }
    // None without a reference.
    kit::CopyField* referenceField() const { return reference_; }

  private:
    QPushButton* done_;
    kit::CopyField* reference_ = nullptr;
};

class AttachmentRow : public QWidget {
  public:
    AttachmentRow(const feedback::FeedbackAttachment& attachment, std::function<void()> remove,
                  QWidget* parent = nullptr);
    QToolButton* removeButton() const { return remove_; }
    kit::ElidedLabel* nameLabel() const { return name_; }
    const std::string& symbol() const { return symbol_; }

  private:
    std::string symbol_;
    kit::ElidedLabel* name_;
    QToolButton* remove_;
};

class TakePicker : public QFrame {
  public:
    // Shown as a popup below the button that opened it; `takes` as listed when it opened.
    TakePicker(const std::vector<TakeLog>& takes, std::function<void(const std::string& takeId)> pick,
               QWidget* parent = nullptr);
    // One button per take, in list order.
    const std::vector<QPushButton*>& rows() const { return rows_; }

  private:
    std::vector<QPushButton*> rows_;
};

}  // namespace clipmoor
