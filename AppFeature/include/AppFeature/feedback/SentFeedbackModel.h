#pragma once
// The Sent Feedback window's state: the sent log's entries as last read and the selected one. The
// window does not watch the log: it reads it when shown and on Reload. Main thread only.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/time/Observers.h"
#include "Feedback/SentFeedbackLog.h"

namespace clipmoor {

class SentFeedbackModel {
  public:
    // Empty until reload(); `selection` as the opener asked.
    SentFeedbackModel(const feedback::FeedbackSentLog& log, std::optional<std::string> selection)
        : log_(log), selection_(std::move(selection)) {}

    const std::vector<feedback::SentFeedback>& entries() const { return entries_; }
    const std::optional<std::string>& selection() const { return selection_; }
    // The selected entry, when the selection names one of the entries.
    const feedback::SentFeedback* selected() const;
    // Counts the reads of the log: a view redraws the list when it changed, else only the selection.
    int revision() const { return revision_; }
    // The selected entry's diagnostics as indented JSON; null without. Each entry's are printed once
    // per read of the log, so going back to a report does not print up to 512 KiB again.
    const std::string* selectedDiagnosticsText();

    // Reads the log again (newest first); keeps the selection when its entry is still there, else
    // selects the newest entry (none when the log is empty).
    void reload();
    // The user's click in the list.
    void select(std::optional<std::string> id);

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    const feedback::FeedbackSentLog& log_;
    std::vector<feedback::SentFeedback> entries_;
    // By entry id, for the entries shown since the last read.
    std::map<std::string, std::string> diagnosticsTexts_;
    std::optional<std::string> selection_;
    int revision_ = 0;
    Observers observers_;
};

}  // namespace clipmoor
