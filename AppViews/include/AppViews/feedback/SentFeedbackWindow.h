#pragma once
// The one Sent Feedback window: the sent log's reports, newest first, and for the selected one
// exactly what went out. The app keeps the window from its first opening until it quits; closing
// hides it, and each opening puts a fresh view in it that reads the log again. The window does not
// watch the log: Reload reads it again. Main thread only.

#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFeature/feedback/SentFeedbackModel.h"

namespace clipmoor {

// The window's content for one opening.
class SentFeedbackView : public QWidget {
  public:
    SentFeedbackView(const feedback::FeedbackSentLog& log, std::optional<std::string> selecting,
                     QWidget* parent = nullptr);

    SentFeedbackModel& model() { return model_; }
    QListWidget* list() const { return list_; }
    // The "No feedback sent yet" placard over the empty list.
    QWidget* placard() const { return placard_; }
    // The selected report's form; null when nothing is selected.
    QWidget* detail() const;
    // The value label of a form row ("Status", "From"...); null when the row is not shown.
    QLabel* detailValue(const QString& row) const;
    QPlainTextEdit* diagnosticsText() const { return diagnostics_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* makeDetail();
    void renderList();
    // A reload draws the selected report again: its status may have changed.
    void renderDetail(bool reloaded);
    void layOutDetail();

    SentFeedbackModel model_;
    QListWidget* list_;
    QWidget* placard_;
    QScrollArea* scroll_ = nullptr;
    QWidget* detail_ = nullptr;
    QFormLayout* facts_ = nullptr;
    QLabel* message_ = nullptr;
    QFormLayout* files_ = nullptr;
    QLabel* noDiagnostics_ = nullptr;
    // The selected report's diagnostics (null without), shown in the one editor kept for them.
    QPlainTextEdit* diagnostics_ = nullptr;
    QPlainTextEdit* diagnosticsEditor_ = nullptr;
    // Each entry's date as the list and the detail show it.
    std::map<std::string, QString> dateTexts_;
    std::optional<std::string> shownDetail_;
    bool detailDrawn_ = false;
    std::optional<std::vector<feedback::SentFeedback::File>> shownFiles_;
    int shownRevision_ = -1;
    bool filling_ = false;
    Observers::Subscription subscription_;
};

class SentFeedbackWindow {
  public:
    explicit SentFeedbackWindow(const feedback::FeedbackSentLog& log) : log_(log) {}

    // Makes the window the first time (760 × 560, at least 620 × 420, centred), puts a fresh view
    // in it with the selection asked for and brings it to the front.
    void open(std::optional<std::string> selecting);

    // Null before the first opening.
    QMainWindow* window() const { return window_.get(); }
    SentFeedbackView* view() const;
    void reload();

  private:
    const feedback::FeedbackSentLog& log_;
    std::unique_ptr<QMainWindow> window_;
};

}  // namespace clipmoor
