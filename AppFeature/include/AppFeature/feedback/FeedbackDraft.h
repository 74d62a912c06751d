#pragma once
// One report being written, by the user in a Send Feedback window or by send_feedback for an
// agent. Lives on the main thread; its observed fields are assigned through set(), which tells the
// observers (the window, a waiting tool call) only when the value really changed.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/time/Observers.h"
#include "Feedback/FeedbackReport.h"

namespace clipmoor {

struct DraftPhase {
    enum class Kind { editing, sending, sent, queued, failed, cancelled };
    Kind kind = Kind::editing;
    // The fraction done while sending.
    double fraction = 0;
    // The reference (sent), or the reason (queued, failed).
    std::string text;
    // The service's HTTP status when it refused the report (failed); 0 otherwise.
    std::int64_t status = 0;

    static DraftPhase editing() { return {}; }
    static DraftPhase sending(double fraction) { return {Kind::sending, fraction, {}, 0}; }
    static DraftPhase sent(std::string reference) { return {Kind::sent, 0, std::move(reference), 0}; }
    static DraftPhase queued(std::string reason) { return {Kind::queued, 0, std::move(reason), 0}; }
    static DraftPhase failed(std::string message, std::int64_t status = 0) {
        return {Kind::failed, 0, std::move(message), status};
    }
    static DraftPhase cancelled() { return {Kind::cancelled, 0, {}, 0}; }
    // The service answered with a redirect, which the client never follows.
    bool redirected() const { return kind == Kind::failed && status >= 300 && status <= 399; }
    friend bool operator==(const DraftPhase&, const DraftPhase&) = default;
};

class FeedbackDraft {
  public:
    // "fd_" and 8 lower-case hex digits; the job id an upper-case UUID; the scratch folder a third
    // UUID below `scratchRoot` (made only when something is written there).
    explicit FeedbackDraft(const std::filesystem::path& scratchRoot);
    FeedbackDraft(const FeedbackDraft&) = delete;
    FeedbackDraft& operator=(const FeedbackDraft&) = delete;

    const std::string& id() const { return id_; }
    const std::string& jobId() const { return jobId_; }
    const std::filesystem::path& scratch() const { return scratch_; }

    // Observed fields: read freely on the main thread, change through set().
    feedback::FeedbackKind kind = feedback::FeedbackKind::bug;
    std::string message;
    std::string email;
    std::vector<feedback::FeedbackAttachment> attachments;
    bool includeDiagnostics = true;
    std::optional<JSONValue> diagnostics;
    bool collecting = false;
    DraftPhase phase;
    std::optional<std::string> notice;
    std::optional<feedback::MCPClientInfo> agent;
    bool fromAgent = false;
    bool automatic = false;
    std::optional<std::string> approvalReason;

    template <class T, class U>
    void set(T FeedbackDraft::*field, U&& value) {
        if (this->*field == value)
            return;
        this->*field = std::forward<U>(value);
        if constexpr (std::is_same_v<T, std::optional<JSONValue>>)
            if (field == &FeedbackDraft::diagnostics)
                ++diagnosticsRevision_;
        observers_.notify();
    }
    // Counts the changes of `diagnostics` made through set(): a reader of that large value tells a
    // new one from the one it has seen without comparing them.
    std::uint64_t diagnosticsRevision() const { return diagnosticsRevision_; }
    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

    // Not observed: the upload under way (its stop source) and whether the window closed first.
    std::shared_ptr<std::stop_source> sendTask;
    bool discarded = false;

  private:
    std::string id_;
    std::string jobId_;
    std::filesystem::path scratch_;
    std::uint64_t diagnosticsRevision_ = 0;
    Observers observers_;
};

}  // namespace clipmoor
