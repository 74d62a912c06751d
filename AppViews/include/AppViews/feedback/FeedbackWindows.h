#pragma once
// The feedback windows of the app: one Send Feedback window per draft (the window behind the
// feedback center's `present`), the one Sent Feedback window, the desktop notices of the agent's
// automatic reports, and the capture of the app's window that leaves these windows out. The
// composition root wires them into the center's seams. Main thread only.

#include <QCloseEvent>
#include <QDialog>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AppViews/feedback/FeedbackNotice.h"
#include "AppViews/feedback/FeedbackView.h"
#include "AppViews/feedback/SentFeedbackWindow.h"

namespace clipmoor {

// One draft's window: 640 × 800, at least 520 × 560. Escape cancels as the Cancel button does
// (not while sending, where only Stop ends the upload); every close, by the title bar too, tells
// `closed` once.
class SendFeedbackWindow : public QDialog {
  public:
    SendFeedbackWindow(std::shared_ptr<FeedbackDraft> draft, FeedbackViewServices services,
                       std::function<void()> closed);
    FeedbackView* view() const { return view_; }
    const std::shared_ptr<FeedbackDraft>& draft() const { return draft_; }

  protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void tellClosed();

    std::shared_ptr<FeedbackDraft> draft_;
    FeedbackView* view_;
    std::function<void()> closed_;
    Observers::Subscription defaultButton_;
};

class FeedbackWindows {
  public:
    struct Services {
        FeedbackCenter& center;
        Scheduler& scheduler;
        std::filesystem::path libraryRoot;
        std::function<void()> openPublicIssue;
        FeedbackNotice::Settings notice;
    };

    explicit FeedbackWindows(Services services);
    ~FeedbackWindows();
    FeedbackWindows(const FeedbackWindows&) = delete;
    FeedbackWindows& operator=(const FeedbackWindows&) = delete;

    // Help > Send Feedback…: brings the user's unfinished draft forward, else opens a new one.
    void openNewDraft();
    // The center's present seam: a window for the draft (a new one each time), its diagnostics
    // collected when it has none.
    void present(const std::shared_ptr<FeedbackDraft>& draft);
    void openSent(std::optional<std::string> selecting);
    // The center's notice seam.
    void postNotice(const feedback::SentFeedback& entry);
    // The center's capture seam.
    std::filesystem::path captureWindow(const std::filesystem::path& folder) const;
    bool isFeedbackWindow(const QWidget* widget) const;

    // The open window of a draft; null when it has none.
    SendFeedbackWindow* window(const std::string& draftId) const;
    SentFeedbackWindow& sent() { return sent_; }
    FeedbackNotice& notice() { return *notice_; }

  private:
    Services services_;
    std::map<std::string, SendFeedbackWindow*> windows_;
    SentFeedbackWindow sent_;
    std::unique_ptr<FeedbackNotice> notice_;
};

}  // namespace clipmoor
