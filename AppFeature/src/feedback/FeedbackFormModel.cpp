#include "AppFeature/feedback/FeedbackFormModel.h"

#include "AppFeature/feedback/FeedbackTexts.h"
#include "Feedback/AttachmentPolicy.h"

namespace clipmoor {

using namespace feedback;
using ReportParts = FeedbackCenter::ReportParts;

namespace {

// Stands for the diagnostics in the small print of the rest of the report; no report text can hold
// it, since control characters are printed escaped.
const std::string diagnosticsMarker = "\x01diagnostics\x01";

}  // namespace

FeedbackFormModel::FeedbackFormModel(std::shared_ptr<FeedbackDraft> draft, const FeedbackCenter& center,
                                     Scheduler& scheduler)
    : draft_(std::move(draft)), center_(center), scheduler_(scheduler) {
    state_ = compute();
    draftSubscription_ = draft_->observe([this] { draftChanged(); });
}

void FeedbackFormModel::draftChanged() {
    state_ = compute();
    previewStale_ = true;
    schedulePreview();
    // The window also shows draft fields the state does not repeat (the notice, the rows).
    observers_.notify();
}

void FeedbackFormModel::setPreviewExpanded(bool expanded) {
    if (previewExpanded_ == expanded)
        return;
    previewExpanded_ = expanded;
    // Opening shows the preview at once; it follows later changes after the pause.
    if (expanded)
        refreshPreview();
}

void FeedbackFormModel::schedulePreview() {
    if (!previewExpanded_ || previewScheduled_)
        return;
    previewScheduled_ = true;
    scheduler_.after(previewDelay, lifetime_.guard([](FeedbackFormModel& model) {
        model.previewScheduled_ = false;
        model.refreshPreview();
    }));
}

void FeedbackFormModel::cacheDiagnostics() {
    if (cachedDiagnostics_ == draft_->diagnostics)
        return;
    cachedDiagnostics_ = draft_->diagnostics;
    diagnosticsBytes_ = cachedDiagnostics_ ? cachedDiagnostics_->jsonString().size() : 0;
    diagnosticsText_.clear();
    if (cachedDiagnostics_) {
        // Indented one level, as the value of a top-level key.
        const std::string pretty = cachedDiagnostics_->jsonString(true);
        diagnosticsText_.reserve(pretty.size() + pretty.size() / 8);
        for (char c : pretty) {
            diagnosticsText_.push_back(c);
            if (c == '\n')
                diagnosticsText_.append("  ");
        }
    }
}

void FeedbackFormModel::refreshPreview() {
    if (!previewExpanded_ || !previewStale_)
        return;
    previewStale_ = false;
    const FeedbackDraft& draft = *draft_;
    JSONValue object = center_.makeReport(draft, ReportParts::withoutDiagnostics).json();
    std::string text;
    if (draft.includeDiagnostics && draft.collecting) {
        text = object.setting("diagnostics", JSONValue(std::string("collecting\u2026"))).jsonString(true);
    } else if (draft.includeDiagnostics && draft.diagnostics) {
        cacheDiagnostics();
        text = object.setting("diagnostics", JSONValue(diagnosticsMarker)).jsonString(true);
        const std::string marker = JSONValue(diagnosticsMarker).jsonString();
        if (const std::size_t at = text.find(marker); at != std::string::npos)
            text.replace(at, marker.size(), diagnosticsText_);
    } else {
        text = object.jsonString(true);
    }
    if (text == previewText_)
        return;
    previewText_ = std::move(text);
    observers_.notify();
}

std::optional<std::string> FeedbackFormModel::validationProblem() {
    // The report's own order of checks: words, address, diagnostics, then files; the diagnostics'
    // size comes from the cache instead of a print per key.
    FeedbackReport report = center_.makeReport(*draft_, ReportParts::draftOnly);
    std::vector<FeedbackAttachment> attachments = std::move(report.attachments);
    report.attachments.clear();
    if (std::optional<std::string> problem = report.validate())
        return problem;
    if (draft_->includeDiagnostics && draft_->diagnostics) {
        cacheDiagnostics();
        if (diagnosticsBytes_ > AttachmentPolicy::maxDiagnosticsBytes)
            return "The diagnostics are too large to send.";
    }
    return AttachmentPolicy::validate(attachments);
}

FeedbackFormState FeedbackFormModel::compute() {
    const FeedbackDraft& draft = *draft_;
    FeedbackFormState state;
    const DraftPhase& phase = draft.phase;
    using Kind = DraftPhase::Kind;
    if (phase.kind == Kind::sent) {
        state.screen = FeedbackFormState::Screen::sent;
        state.done = FeedbackFormState::Done{"checkmark.circle.fill", "Thanks, your feedback was sent",
                                             feedbacktext::thankYouDetail(draft.email), phase.text};
    } else if (phase.kind == Kind::queued) {
        state.screen = FeedbackFormState::Screen::queued;
        state.done = FeedbackFormState::Done{"clock.arrow.circlepath", "Saved, sending later",
                                             feedbacktext::queuedDetail(phase.text), std::nullopt};
    }
    state.sending = phase.kind == Kind::sending;
    state.formEnabled = !state.sending;
    state.fromAgent = draft.agent.has_value() || draft.fromAgent;
    if (state.fromAgent) {
        state.headingTitle = "Prepared by " + (draft.agent ? draft.agent->displayName() : "your agent");
        const std::string check = "Check the message and attachments. Nothing is sent until you press Send.";
        state.headingDetail = draft.approvalReason ? *draft.approvalReason + " " + check : check;
    } else {
        state.headingTitle = "Tell us what happened";
        state.headingDetail =
            "Goes privately to the Clipmoor team. Nothing leaves your computer until you press Send.";
    }
    state.placeholder = std::string(feedbacktext::placeholder(draft.kind));
    const bool collecting = draft.includeDiagnostics && draft.collecting;
    const std::optional<std::string> problem = validationProblem();
    state.sendEnabled = !collecting && !problem;
    if (!state.sending) {
        if (phase.kind == Kind::failed)
            state.hint = FeedbackFormState::Hint{phase.text, FeedbackFormState::Tone::failure};
        else if (draft.message.empty())
            state.hint = std::nullopt;
        else if (collecting)
            state.hint = FeedbackFormState::Hint{"Collecting diagnostics\u2026"};
        else if (problem)
            state.hint = FeedbackFormState::Hint{*problem};
    }
    state.attachmentsTotal = feedbacktext::attachmentsTotal(draft.attachments);
    if (state.sending) {
        state.fraction = phase.fraction;
        state.progressText = feedbacktext::progressText(phase.fraction, draft.attachments);
    }
    return state;
}

}  // namespace clipmoor
