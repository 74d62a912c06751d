#pragma once
// What the Send Feedback window shows for one draft, worked out from the draft alone: which screen
// (the form, the sent screen, the saved-for-later screen), the heading, the placeholder, the hint
// line, whether Send is enabled, the attachments' total, the progress and the preview of exactly
// what will be sent. The window draws `state()` and calls the center; it keeps no state of its own.
//
// Main thread only. The state follows every change of the draft at once; the preview, which prints
// up to the diagnostics' full size, is made only while it is expanded and a short moment after the
// last change (typing does not print it per key). The diagnostics' text and size are worked out once
// per value of the diagnostics and reused, and the preview keeps that text apart from the short rest
// of the report, so that following a key copies and compares only the rest.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AppFeature/feedback/FeedbackCenter.h"
#include "AppFeature/feedback/FeedbackDraft.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

struct FeedbackFormState {
    enum class Screen { form, sent, queued };
    enum class Tone { secondary, failure };
    struct Hint {
        std::string text;
        Tone tone = Tone::secondary;
        friend bool operator==(const Hint&, const Hint&) = default;
    };
    // The result screens' content.
    struct Done {
        std::string symbol;
        std::string title;
        std::string detail;
        std::optional<std::string> reference;
        friend bool operator==(const Done&, const Done&) = default;
    };

    Screen screen = Screen::form;
    // False while sending: no control of the form reacts.
    bool formEnabled = true;
    bool sending = false;
    // "Prepared by <agent>" for an agent's draft, else "Tell us what happened".
    bool fromAgent = false;
    std::string headingTitle;
    std::string headingDetail;
    std::string placeholder;
    std::optional<Hint> hint;
    bool sendEnabled = false;
    std::string attachmentsTotal;
    double fraction = 0;
    std::string progressText;
    std::optional<Done> done;
    friend bool operator==(const FeedbackFormState&, const FeedbackFormState&) = default;
};

class FeedbackFormModel {
  public:
    // How long the preview waits after the last change.
    static constexpr std::chrono::milliseconds previewDelay{150};

    FeedbackFormModel(std::shared_ptr<FeedbackDraft> draft, const FeedbackCenter& center,
                      Scheduler& scheduler);
    FeedbackFormModel(const FeedbackFormModel&) = delete;
    FeedbackFormModel& operator=(const FeedbackFormModel&) = delete;

    const std::shared_ptr<FeedbackDraft>& draft() const { return draft_; }
    const FeedbackFormState& state() const { return state_; }

    // The "What will be sent" group: collapsed when the window opens.
    bool previewExpanded() const { return previewExpanded_; }
    void setPreviewExpanded(bool expanded);
    // The pretty JSON of the report Send would send ("collecting…" in place of diagnostics still
    // being gathered); empty until first made. Joins the pieces: a copy of the whole text.
    std::string previewText() const;
    // The same text in three pieces: the report before the diagnostics' value, that value's text
    // and the report after it. `diagnosticsVersion` names the diagnostics' text: while it stays the
    // same so does that text, and it is absent when the preview holds no diagnostics' text.
    struct PreviewPieces {
        std::string_view before;
        std::string_view diagnostics;
        std::optional<std::uint64_t> diagnosticsVersion;
        std::string_view after;
    };
    PreviewPieces previewPieces() const;
    // Makes the preview now when it is expanded and out of date (the timer's work; tests call it).
    void refreshPreview();

    // Told after every change of the draft.
    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }
    // Told when the preview changed (apart from the rest, which it does not touch).
    [[nodiscard]] Observers::Subscription observePreview(std::function<void()> observer) {
        return previewObservers_.observe(std::move(observer));
    }

  private:
    void draftChanged();
    FeedbackFormState compute();
    std::optional<std::string> validationProblem();
    void schedulePreview();
    // The diagnostics' compact size, and their pretty text as the value of a top-level key, each
    // made again only when the diagnostics changed.
    std::size_t diagnosticsBytes();
    const std::string& diagnosticsText();

    std::shared_ptr<FeedbackDraft> draft_;
    const FeedbackCenter& center_;
    Scheduler& scheduler_;
    FeedbackFormState state_;
    bool previewExpanded_ = false;
    bool previewStale_ = true;
    bool previewScheduled_ = false;
    bool previewMade_ = false;
    std::string previewBefore_;
    std::optional<std::uint64_t> previewDiagnostics_;
    std::string previewAfter_;
    // Each for the draft's diagnostics revision it was made from.
    std::optional<std::uint64_t> bytesRevision_;
    std::size_t diagnosticsBytes_ = 0;
    std::optional<std::uint64_t> textRevision_;
    std::string diagnosticsText_;
    Observers observers_;
    Observers previewObservers_;
    Observers::Subscription draftSubscription_;
    Lifetime<FeedbackFormModel> lifetime_{this};
};

}  // namespace clipmoor
