/*
 * Turns a feedback draft into what its form shows: a state computed afresh on each draft change,
 * and a preview of the report's JSON. A change recomputes the state at once and notifies the
 * observers, while the preview is rebuilt after a pause and only when expanded. The diagnostics
 * are the costly part, so their size and printed text are cached by the draft's diagnostics
 * revision. The preview is kept in pieces around that text, which saves printing it again when
 * only the message changes.
 */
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

// The preview is marked stale even while it is closed, so opening it later rebuilds it.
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

// One timer at a time: changes during the pause do not push it back, so ten keys typed within one
// previewDelay lead to one refresh.
void FeedbackFormModel::schedulePreview() {
    if (!previewExpanded_ || previewScheduled_)
        return;
    previewScheduled_ = true;
    // The lifetime guard covers a form that closes before the timer fires.
    scheduler_.after(previewDelay, lifetime_.guard([](FeedbackFormModel& model) {
        // Cleared before the refresh, so that a later change can schedule the next one.
        model.previewScheduled_ = false;
        model.refreshPreview();
    }));
}

// Prints the diagnostics only when their revision has changed; without diagnostics the size is 0.
std::size_t FeedbackFormModel::diagnosticsBytes() {
    if (bytesRevision_ != draft_->diagnosticsRevision()) {
        bytesRevision_ = draft_->diagnosticsRevision();
        diagnosticsBytes_ = draft_->diagnostics ? draft_->diagnostics->jsonString().size() : 0;
    }
    return diagnosticsBytes_;
}

const std::string& FeedbackFormModel::diagnosticsText() {
    if (textRevision_ == draft_->diagnosticsRevision())
        return diagnosticsText_;
    textRevision_ = draft_->diagnosticsRevision();
    diagnosticsText_.clear();
    if (draft_->diagnostics) {
        // Indented one level, as the value of a top-level key.
        const std::string pretty = draft_->diagnostics->jsonString(true);
        diagnosticsText_.reserve(pretty.size() + pretty.size() / 8);
        // Two spaces follow each line break but not the start, because the first line stands
        // behind its key.
        for (char c : pretty) {
            diagnosticsText_.push_back(c);
            if (c == '\n')
                diagnosticsText_.append("  ");
        }
    }
    return diagnosticsText_;
}

// Prints the report with a marker in place of the diagnostics, then splits the JSON at the marker.
// With before{M}after as the print, the pieces are "before{" and "}after", and the cached
// diagnostics text goes between them.
void FeedbackFormModel::refreshPreview() {
    if (!previewExpanded_ || !previewStale_)
        return;
    previewStale_ = false;
    const FeedbackDraft& draft = *draft_;
    FeedbackReport report = center_.makeReport(draft, ReportParts::withoutDiagnostics);
    // The stand-ins go in as the report's diagnostics: no copy of the report's JSON to set them.
    if (draft.includeDiagnostics && draft.collecting)
        report.diagnostics = JSONValue(std::string("collecting\u2026"));
    else if (draft.includeDiagnostics && draft.diagnostics)
        report.diagnostics = JSONValue(diagnosticsMarker);
    std::string before = report.json().jsonString(true);
    std::string after;
    std::optional<std::uint64_t> diagnostics;
    if (draft.includeDiagnostics && !draft.collecting && draft.diagnostics) {
        // Printed as JSON as well, so the search finds the marker in its escaped form and the cut
        // takes its quotes along.
        const std::string marker = JSONValue(diagnosticsMarker).jsonString();
        if (const std::size_t at = before.find(marker); at != std::string::npos) {
            // The tail has to be copied before the next line cuts it off.
            after = before.substr(at + marker.size());
            before.resize(at);
            diagnosticsText();
            diagnostics = textRevision_;
        }
    }
    // The diagnostics are compared by revision, not by text. When nothing visible has changed, the
    // preview's observers are not notified.
    if (previewMade_ && before == previewBefore_ && after == previewAfter_ &&
        diagnostics == previewDiagnostics_)
        return;
    previewMade_ = true;
    previewBefore_ = std::move(before);
    previewAfter_ = std::move(after);
    previewDiagnostics_ = diagnostics;
    previewObservers_.notify();
}

// The diagnostics piece is a view into diagnosticsText_, so it holds only until that text is next
// rebuilt.
FeedbackFormModel::PreviewPieces FeedbackFormModel::previewPieces() const {
    return PreviewPieces{previewBefore_,
                         previewDiagnostics_ ? std::string_view(diagnosticsText_) : std::string_view(),
                         previewDiagnostics_, previewAfter_};
}

std::string FeedbackFormModel::previewText() const {
    const PreviewPieces pieces = previewPieces();
    std::string text;
    text.reserve(pieces.before.size() + pieces.diagnostics.size() + pieces.after.size());
    text.append(pieces.before).append(pieces.diagnostics).append(pieces.after);
    return text;
}

std::optional<std::string> FeedbackFormModel::validationProblem() {
    // The report's own order of checks: words, address, diagnostics, then files; the diagnostics'
    // size comes from the cache instead of a print per key.
    FeedbackReport report = center_.makeReport(*draft_, ReportParts::draftOnly);
    // The files are taken out so that validate() covers the words and address first; they are
    // checked last, after the diagnostics.
    std::vector<FeedbackAttachment> attachments = std::move(report.attachments);
    report.attachments.clear();
    if (std::optional<std::string> problem = report.validate())
        return problem;
    if (draft_->includeDiagnostics && draft_->diagnostics &&
        diagnosticsBytes() > AttachmentPolicy::maxDiagnosticsBytes)
        return "The diagnostics are too large to send.";
    return AttachmentPolicy::validate(attachments);
}

// Builds the whole state from the draft, so nothing of an earlier state carries over. Phases other
// than sent and queued stay on the form, including failed, which shows its text as a hint.
FeedbackFormState FeedbackFormModel::compute() {
    const FeedbackDraft& draft = *draft_;
    FeedbackFormState state;
    // Measured when the diagnostics arrive (printing half a megabyte takes milliseconds), not by
    // the first key typed after them.
    diagnosticsBytes();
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
    // The first match wins: a failure, then an empty message, which shows no hint even if there is
    // a problem, then collecting, then the problem itself.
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
