#pragma once
// The send_feedback tool: turns an agent's arguments into a draft with files, take parts, a window
// screenshot and diagnostics, then sends it at once (the automatic mode, after the limiter agrees)
// or shows it to the user for approval (the ask mode, files from the machine, or a recording or
// picture of the app), and answers after a bounded wait for the outcome. A call with draft_id asks
// about an earlier report.
//
// Runs on the IPC thread: every step that touches a draft or the center hops to the main thread
// (runOnMain), and the wait is on the draft's change signal up to a monotonic deadline, or until
// the app quits (the call then fails as shutting down). The limiter judges before the screenshot
// and diagnostics are gathered, and reserves the report's place at once, so concurrent calls
// cannot all pass; a refused report gives its place back.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AppFeature/Services.h"
#include "AppFeature/feedback/FeedbackCenter.h"
#include "Feedback/AgentFeedback.h"

namespace clipmoor {

class FeedbackTool final : public ToolService {
  public:
    struct Dependencies {
        FeedbackCenter& center;
        MainExecutor& main;
        const Clock& clock;
        std::function<feedback::AgentFeedbackMode()> mode;
        feedback::AgentFeedbackLimiter limiter;
        std::filesystem::path libraryRoot;
        std::filesystem::path home;
        // The service's host name as people see it.
        std::string serviceHost;
    };

    explicit FeedbackTool(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

    JSONValue run(const JSONValue& arguments, const std::optional<std::string>& cwd) override;

    // The answer for a draft's state (main thread).
    JSONValue result(const FeedbackDraft& draft) const;
    static bool isOutcome(const FeedbackDraft& draft);

  private:
    std::vector<feedback::FeedbackAttachment> resolveAttachments(const JSONValue* list,
                                                                 const std::optional<std::string>& cwd,
                                                                 const std::filesystem::path& scratch) const;
    JSONValue sendAutomatically(const std::shared_ptr<FeedbackDraft>& draft, bool screenshot, double wait);
    void waitForOutcome(const std::shared_ptr<FeedbackDraft>& draft, double seconds);
    JSONValue answerAfterWaiting(const std::shared_ptr<FeedbackDraft>& draft, double seconds);

    Dependencies dependencies_;
};

}  // namespace clipmoor
