/*
 * Answers an agent's request to send feedback, either by starting a new report or by following an
 * earlier one through its draft id. A new report is checked, its attachments are resolved and a
 * draft is filled; it then either goes out directly or opens in a window for the user to send.
 * Both paths end by waiting a limited time for the draft to settle and describing its phase as
 * JSON. Draft and center state is mostly touched through runOnMain, while file lookup, diagnostics
 * and waiting stay on the calling thread. Bad input leaves as a ToolError.
 */
#include "AppFeature/feedback/FeedbackTool.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "DemoCore/text/Excerpt.h"
#include "DemoCore/text/TrimmedText.h"
#include "Feedback/AttachmentPolicy.h"

namespace clipmoor {

namespace fs = std::filesystem;
using namespace feedback;

namespace {

constexpr double defaultWaitSeconds = 90;
constexpr double longestWaitSeconds = 300;

const std::string tellUserWindow =
    "Clipmoor opened a Send Feedback window with the report I prepared. Please check the message and "
    "attachments "
    "and press Send (nothing is sent until you do).";
const std::string filesReason = "It includes files from your computer, so Clipmoor asks before sending them.";
const std::string recordingReason =
    "It includes a recording or a picture of your app, so Clipmoor asks before sending it.";
// Starts with a space because it is appended straight after one of the two reasons above.
const std::string directlySuffix =
    " Without attachments[].path, recordings or a screenshot, reports are sent directly.";

// Nothing in the report can mend a redirect: the address moved, or something on the way (a proxy,
// a network's sign-in page) answered instead of the service.
std::string redirectedText(const std::string& host, std::int64_t status) {
    return host + " answered with a redirect (HTTP " + std::to_string(status) +
           "), which Clipmoor does not follow.";
}

// The value under `key` when present and not null, checked for its type.
const JSONValue* member(const JSONValue& object, std::string_view key, JSONValue::Kind kind,
                        const char* typeName) {
    const JSONValue* value = object.get(key);
    // A null counts as missing, so "draft_id": null still starts a new report instead of failing
    // the type check.
    if (!value || value->isNull())
        return nullptr;
    if (value->kind() != kind)
        throw ToolError("bad_request", std::string(key) + " must be " + typeName + ".");
    return value;
}

// The dereference relies on member having already thrown for anything that is not a string.
std::optional<std::string> text(const JSONValue& object, std::string_view key) {
    const JSONValue* value = member(object, key, JSONValue::Kind::string, "a string");
    return value ? std::optional<std::string>(*value->asString()) : std::nullopt;
}

// Keeps "not given" apart from false, which lets each caller pick its own default: diagnostics
// default to on, the screenshot to off.
std::optional<bool> flag(const JSONValue& object, std::string_view key) {
    const JSONValue* value = member(object, key, JSONValue::Kind::boolean, "true or false");
    return value ? value->boolValue() : std::nullopt;
}

std::optional<TakePart> takePart(const std::string& name) {
    static const std::pair<const char*, TakePart> parts[] = {{"raw", TakePart::raw},
                                                             {"rendered", TakePart::rendered},
                                                             {"flow", TakePart::flow},
                                                             {"render", TakePart::render},
                                                             {"events", TakePart::events}};
    // The match is exact and case-sensitive, so "Raw" yields nothing and the caller rejects it.
    for (const auto& [text, part] : parts)
        if (name == text)
            return part;
    return std::nullopt;
}

JSONValue attachmentNames(const FeedbackDraft& draft) {
    JSONValue::Array names;
    for (const FeedbackAttachment& attachment : draft.attachments)
        names.emplace_back(attachment.name);
    return JSONValue(std::move(names));
}

// A take's recordings and the window's picture are the user's to send.
bool needsApproval(const FeedbackAttachment& attachment) {
    if (attachment.origin == AttachmentOrigin::screenshot)
        return true;
    if (attachment.origin != AttachmentOrigin::take)
        return false;
    // Of a take's files only the videos need approval; its other files, and names with no known
    // type, do not. Files given by path also return false here, because run tests for them
    // separately.
    std::optional<AttachmentPolicy::FileType> type = AttachmentPolicy::fileType(attachment.name);
    return type && type->contentType.starts_with("video/");
}

}  // namespace

// Tells whether waiting longer is pointless. A failure is final for an automatic report, but not
// for one in a window, where the user can still correct it and press Send again.
bool FeedbackTool::isOutcome(const FeedbackDraft& draft) {
    DraftPhase::Kind kind = draft.phase.kind;
    return kind == DraftPhase::Kind::sent || kind == DraftPhase::Kind::queued ||
           kind == DraftPhase::Kind::cancelled || (draft.automatic && kind == DraftPhase::Kind::failed);
}

JSONValue FeedbackTool::run(const JSONValue& arguments, const std::optional<std::string>& cwd) {
    if (!arguments.asObject() && !arguments.isNull())
        throw ToolError("bad_request", "The arguments must be an object.");
    // Missing arguments become an empty object, so the lookups below need no null case; the call
    // then fails for lack of a message.
    const JSONValue args = arguments.isNull() ? JSONValue(JSONValue::Object{}) : arguments;

    double wait = defaultWaitSeconds;
    if (const JSONValue* value = member(args, "wait_seconds", JSONValue::Kind::number, "a number")) {
        double seconds = *value->numberValue();
        // Negative and non-finite values become 0, which means one look at the draft without
        // waiting. Larger ones are capped, so 1000 becomes 300.
        wait = std::isfinite(seconds) && seconds >= 0 ? std::min(seconds, longestWaitSeconds) : 0;
    }

    // A draft id turns the call into a pure status query: apart from wait_seconds, the other
    // arguments are not read and nothing new is sent.
    if (std::optional<std::string> draftId = text(args, "draft_id")) {
        auto draft = runOnMain(dependencies_.main, [&] { return dependencies_.center.draft(*draftId); });
        if (!draft)
            throw ToolError("not_found",
                            "No feedback draft " + excerpt(*draftId) +
                                " in this Clipmoor session (drafts end when Clipmoor quits). Call "
                                "send_feedback again without draft_id.");
        return answerAfterWaiting(draft, wait);
    }

    std::string kindText = text(args, "kind").value_or("bug");
    std::optional<FeedbackKind> kind = json::enumFromString<FeedbackKind>(kindText);
    if (!kind)
        throw ToolError("bad_request", "kind must be one of bug, idea, question, praise.");
    std::string message = unicode::trimmed(text(args, "message").value_or(""));
    // The message was trimmed first, so one made only of whitespace is refused as well.
    if (message.empty())
        throw ToolError(
            "bad_request",
            "message is required: what happened, what was expected, and the steps (tool names, take ids, "
            "error codes).");
    std::optional<std::string> email = text(args, "contact_email");
    bool includeDiagnostics = flag(args, "include_diagnostics").value_or(true);
    bool screenshot = flag(args, "screenshot").value_or(false);
    std::optional<MCPClientInfo> agent;
    // The agent stays unset unless the client object carries a name; a version alone is not
    // enough.
    if (const JSONValue* client = member(args, "_mcp_client", JSONValue::Kind::object, "an object"))
        if (std::optional<std::string> name = text(*client, "name"))
            agent = MCPClientInfo{*name, text(*client, "version")};

    // The draft has to exist before the attachments are resolved, because its scratch folder is
    // passed to the code that gathers a take's files.
    std::shared_ptr<FeedbackDraft> draft =
        runOnMain(dependencies_.main, [&] { return dependencies_.center.newDraft(); });
    std::vector<FeedbackAttachment> attachments = resolveAttachments(
        member(args, "attachments", JSONValue::Kind::array, "an array"), cwd, draft->scratch());
    // Checked before the draft is filled or any window opens, so a refused set of attachments
    // reaches neither the user nor the service.
    if (std::optional<std::string> problem = AttachmentPolicy::validate(attachments))
        throw ToolError("bad_request", *problem);

    // Without a mode callback the tool behaves as automatic.
    AgentFeedbackMode mode = dependencies_.mode ? dependencies_.mode() : AgentFeedbackMode::automatic;
    bool fromMachine = std::any_of(attachments.begin(), attachments.end(),
                                   [](const auto& a) { return a.origin == AttachmentOrigin::file; });
    bool recording = screenshot || std::any_of(attachments.begin(), attachments.end(), needsApproval);
    // The fields are set in one main-thread step, so other main-thread work does not see a
    // half-filled draft.
    runOnMain(dependencies_.main, [&] {
        draft->set(&FeedbackDraft::fromAgent, true);
        draft->set(&FeedbackDraft::agent, agent);
        draft->set(&FeedbackDraft::kind, *kind);
        draft->set(&FeedbackDraft::message, message);
        draft->set(&FeedbackDraft::email, email.value_or(""));
        draft->set(&FeedbackDraft::includeDiagnostics, includeDiagnostics);
        dependencies_.center.addAttachments(attachments, *draft);
    });

    // Skipping the window takes all three conditions: automatic mode, no file given by path, and
    // no recording or screenshot. A bug report with only a take's event file can go out directly;
    // adding the rendered video opens the window.
    if (mode == AgentFeedbackMode::automatic && !fromMachine && !recording)
        return sendAutomatically(draft, screenshot, wait);

    runOnMain(dependencies_.main, [&] {
        // The reason explains why a window appears although the mode is automatic, so in other
        // modes it stays unset. When files and recordings are both present, the files reason wins.
        if (mode == AgentFeedbackMode::automatic)
            draft->set(&FeedbackDraft::approvalReason,
                       std::optional<std::string>(fromMachine ? filesReason : recordingReason));
        dependencies_.center.open(draft);
        dependencies_.center.startDiagnostics(draft);
        if (screenshot)
            dependencies_.center.attachScreenshot(*draft);
    });
    return answerAfterWaiting(draft, wait);
}

// Turns the JSON list into attachments in list order, with a take expanding to several at its
// place. One bad entry throws and fails the whole call, so a report does not go out with part of
// its attachments missing. An absent list gives an empty result.
std::vector<FeedbackAttachment> FeedbackTool::resolveAttachments(const JSONValue* list,
                                                                 const std::optional<std::string>& cwd,
                                                                 const fs::path& scratch) const {
    std::vector<FeedbackAttachment> resolved;
    if (!list)
        return resolved;
    ProjectLibrary library(dependencies_.libraryRoot);
    for (const JSONValue& entry : *list->asArray()) {
        if (!entry.asObject())
            throw ToolError("bad_request", "Each attachment needs a path or a take_id.");
        std::optional<std::string> path = text(entry, "path");
        std::optional<std::string> takeId = text(entry, "take_id");
        if (path) {
            fs::path file;
            // The min keeps substr within range: "~" has length 1, so it becomes substr(1), an
            // empty rest, while "~/a.png" becomes "a.png" under home. Something like "~bob/x"
            // matches neither form and is treated as a relative path.
            if (*path == "~" || path->starts_with("~/"))
                file = dependencies_.home / path->substr(std::min<std::size_t>(2, path->size()));
            else if (path->starts_with("/"))
                file = *path;
            else
                file = fs::path(cwd && !cwd->empty() ? *cwd : fs::current_path().string()) / *path;
            // Resolves "." and ".." by text alone, without reading the disk, so symbolic links are
            // not followed here.
            file = file.lexically_normal();
            std::optional<FeedbackAttachment> attachment =
                FeedbackAttachment::make(file, std::nullopt, AttachmentOrigin::file);
            if (!attachment)
                throw ToolError("not_found", "No file at " + *path + " (folders: zip them first).");
            resolved.push_back(std::move(*attachment));
            continue;
        }
        // Reached only without a path; when an entry has both, the path wins and the take_id is
        // ignored.
        if (!takeId)
            throw ToolError("bad_request", "Each attachment needs a path or a take_id.");
        // Without an include list all five parts are requested. A given list replaces this set
        // instead of adding to it, repeated names collapse, and an empty list requests no parts.
        std::set<TakePart> parts{TakePart::raw, TakePart::rendered, TakePart::flow, TakePart::render,
                                 TakePart::events};
        if (const JSONValue* include = member(entry, "include", JSONValue::Kind::array, "an array")) {
            parts.clear();
            for (const JSONValue& name : *include->asArray()) {
                // An entry that is not a string is handled like an unknown name and gets the same
                // error.
                std::optional<TakePart> part = name.asString() ? takePart(*name.asString()) : std::nullopt;
                if (!part)
                    throw ToolError("bad_request", "include takes raw, rendered, flow, render, events.");
                parts.insert(*part);
            }
        }
        auto taken = FeedbackCenter::takeAttachments(*takeId, parts, library, scratch, dependencies_.home);
        if (!taken)
            throw ToolError("not_found", "No take " + excerpt(*takeId) +
                                             " in the library. Use a take_id that end_take or import_video "
                                             "returned.");
        resolved.insert(resolved.end(), taken->begin(), taken->end());
    }
    return resolved;
}

// Sends a report without a window. The limiter first allows it, calls it a duplicate or limits it;
// the last two end the call before the draft is registered or sent. An allowed report gets its
// extras, is validated and handed to the center, and the method then waits for the outcome like
// the window path.
JSONValue FeedbackTool::sendAutomatically(const std::shared_ptr<FeedbackDraft>& draft, bool screenshot,
                                          double wait) {
    FeedbackCenter& center = dependencies_.center;
    // Judged and reserved in one main-thread step, before anything is awaited.
    auto verdict = runOnMain(dependencies_.main, [&] {
        SystemTime now = dependencies_.clock.now();
        auto judged =
            dependencies_.limiter.verdict(draft->kind, draft->message, center.limiterEntries(), now);
        if (std::holds_alternative<AgentFeedbackLimiter::Allow>(judged)) {
            // This mark is what makes a failure final in isOutcome and selects the automatic
            // wording in result.
            draft->set(&FeedbackDraft::automatic, true);
            // The reserved entry is built before the diagnostics are collected, so it describes
            // the report without them.
            center.reserve(
                SentFeedback::of(draft->id(), center.makeReport(*draft), true, now, SentStatus::sending));
        }
        return judged;
    });
    if (auto* duplicate = std::get_if<AgentFeedbackLimiter::Duplicate>(&verdict)) {
        double seconds =
            std::chrono::duration<double>(dependencies_.clock.now() - duplicate->earlier.date).count();
        // Whole minutes, rounded down but shown as at least 1: 30 seconds gives 0 and reads as 1,
        // and 150 seconds gives 2.
        auto minutes = static_cast<std::int64_t>(seconds / 60);
        JSONValue::Object answer{
            {"ok", JSONValue(true)},
            {"status", JSONValue("duplicate")},
            {"next",
             JSONValue("The same report went out " + std::to_string(minutes < 2 ? 1 : minutes) +
                       " min ago, so it was not sent again. Send a new report only with new facts (other "
                       "steps, error codes, take ids).")}};
        if (duplicate->earlier.reference)
            answer.emplace("reference", *duplicate->earlier.reference);
        return JSONValue(std::move(answer));
    }
    if (auto* limited = std::get_if<AgentFeedbackLimiter::Limited>(&verdict)) {
        ToolError::Advice advice;
        advice.retryable = true;
        // The limiter counts in seconds and the advice in milliseconds, so 12.5 becomes 12500.
        advice.retryAfterMs = static_cast<std::int64_t>(limited->retryAfter * 1000);
        throw ToolError("rate_limited",
                        "Not sent: this computer's agents already sent " + limited->reason +
                            ". Put further findings in one later report, or ask the user to use Help > Send "
                            "Feedback… in Clipmoor.",
                        advice);
    }

    // From here on a reservation exists. Anything thrown before the report is handed over must
    // give it back, or a report that was not sent would keep its place in the log.
    try {
        if (screenshot)
            runOnMain(dependencies_.main, [&] { center.attachScreenshot(*draft); });
        bool include = runOnMain(dependencies_.main, [&] { return draft->includeDiagnostics; });
        if (include && center.dependencies().collectDiagnostics) {
            // Runs on the calling thread, so collecting does not hold up the main thread; only
            // storing the result goes back there.
            JSONValue diagnostics = center.dependencies().collectDiagnostics();
            runOnMain(dependencies_.main, [&] {
                draft->set(&FeedbackDraft::diagnostics, std::optional<JSONValue>(diagnostics));
            });
        }
        runOnMain(dependencies_.main, [&] {
            // Validated again because the report may now carry diagnostics that the earlier
            // attachment check did not see.
            if (std::optional<std::string> problem = center.makeReport(*draft).validate())
                throw ToolError("bad_request", *problem);
            // Registered before sending, in the same step. If the upload outlasts the wait, the
            // answer hands out this draft's id and a later call looks it up in the center.
            center.registerDraft(draft);
            center.send(draft);
        });
    } catch (...) {
        runOnMain(dependencies_.main, [&] { center.release(draft->id()); });
        throw;
    }
    // Outside the try on purpose of order: once the center has the report, an error while waiting
    // must not release the reservation.
    return answerAfterWaiting(draft, wait);
}

// Blocks the calling thread until isOutcome holds or the time is up, and does not say which; the
// caller reads the phase afterwards. It must not run on the main thread, whose work it waits for.
// With 0 seconds the draft is still checked once.
void FeedbackTool::waitForOutcome(const std::shared_ptr<FeedbackDraft>& draft, double seconds) {
    // Shared by this thread and the callbacks, which hold it by shared_ptr, so one that runs late
    // still finds a live mutex. The lock guards dirty.
    struct Wake {
        std::mutex lock;
        std::condition_variable changed;
        bool dirty = false;
    };
    auto wake = std::make_shared<Wake>();
    const Clock& clock = dependencies_.clock;
    auto deadline = clock.monotonic() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::duration<double>(seconds));
    auto subscription = runOnMain(dependencies_.main, [&] {
        return std::make_shared<Observers::Subscription>(draft->observe([wake] {
            std::lock_guard guard(wake->lock);
            wake->dirty = true;
            wake->changed.notify_all();
        }));
    });
    // Once the app quits no window decides any more, and the quit waits for this call.
    const std::stop_callback quitting(dependencies_.main.stopping(), [wake] {
        std::lock_guard guard(wake->lock);
        wake->dirty = true;
        wake->changed.notify_all();
    });
    while (true) {
        {
            std::lock_guard guard(wake->lock);
            // Cleared before the draft is checked, not after. A change that arrives between the
            // check and the wait sets it again, so the wait below is skipped and the change is not
            // lost.
            wake->dirty = false;
        }
        // The lock is not held here: an observer on the main thread takes the same lock, so
        // holding it while waiting for that thread could block both.
        if (runOnMain(dependencies_.main, [&] { return isOutcome(*draft); }) || clock.monotonic() >= deadline)
            break;
        std::unique_lock guard(wake->lock);
        // The loop absorbs wakeups without a change, and a change only leads back to the outcome
        // check, since many draft changes, such as an edit, settle nothing.
        while (!wake->dirty && clock.monotonic() < deadline)
            clock.waitUntilMonotonic(guard, wake->changed, deadline);
    }
    runOnMain(dependencies_.main, [&] { subscription->reset(); });
}

JSONValue FeedbackTool::answerAfterWaiting(const std::shared_ptr<FeedbackDraft>& draft, double seconds) {
    waitForOutcome(draft, seconds);
    // The sent log says what the answer says by the time the agent reads it.
    dependencies_.center.sentLog().flush();
    // Reads the draft afresh, so the answer shows its phase now, which may be later than the one
    // that ended the wait.
    return runOnMain(dependencies_.main, [&] { return result(*draft); });
}

// Describes the draft's current phase for the agent. It reads the draft directly, so it must be
// called on the main thread. The same phase gets different advice depending on whether the report
// went out by itself or sits in a window. The phase text holds the reference once sent, and the
// reason when queued or failed.
JSONValue FeedbackTool::result(const FeedbackDraft& draft) const {
    const std::string& host = dependencies_.serviceHost;
    const DraftPhase& phase = draft.phase;
    JSONValue::Object answer;
    auto set = [&](const char* key, JSONValue value) { answer.insert_or_assign(key, std::move(value)); };
    using Kind = DraftPhase::Kind;
    if (draft.automatic) {
        switch (phase.kind) {
            case Kind::sent:
                set("ok", true), set("status", "sent"), set("reference", phase.text);
                set("attachments", attachmentNames(draft));
                set("next",
                    "Sent to the Clipmoor team (reference " + phase.text +
                        "); Clipmoor showed the user a notice. Mention it in one line and carry on. Send "
                        "another report for each new issue.");
                break;
            case Kind::queued:
                set("ok", true), set("status", "queued"), set("attachments", attachmentNames(draft));
                set("next",
                    host + " is unreachable (" + phase.text +
                        "). Clipmoor saved the report and sends it by itself when it can; nothing to do.");
                break;
            // No draft id is returned, as this failure is final. A redirect gets its own advice,
            // because a changed report would meet the same answer; other refusals ask the agent to
            // correct the report and start a new one.
            case Kind::failed:
                set("ok", false), set("status", "failed"), set("message", phase.text);
                if (phase.redirected())
                    set("next", redirectedText(host, phase.status) +
                                    " The report was not sent and is marked failed; Clipmoor does not retry "
                                    "it, and changing the report does not help. If it matters, ask the user "
                                    "to send it later with Help > Send Feedback\u2026 in Clipmoor.");
                else
                    set("next",
                        "The report was refused and not sent. Fix what the message says and call "
                        "send_feedback again.");
                break;
            // The wait ran out before an outcome, so the answer carries the draft id for a later
            // call.
            default:
                set("ok", true), set("status", "sending"), set("draft_id", draft.id());
                set("attachments", attachmentNames(draft));
                set("next",
                    "Still uploading in the background (large takes take a while). Call send_feedback with "
                    "draft_id " +
                        draft.id() + " for the reference; the user needs to do nothing.");
        }
    } else {
        switch (phase.kind) {
            // Both phases still leave the agent with something to ask about later, so they return
            // the draft id and differ only in status.
            case Kind::editing:
            case Kind::sending:
                set("ok", true), set("status", phase.kind == Kind::editing ? "awaiting_user" : "sending");
                set("draft_id", draft.id()), set("attachments", attachmentNames(draft));
                set("needs_user", true), set("tell_user", tellUserWindow);
                if (draft.approvalReason)
                    set("why_window", *draft.approvalReason + directlySuffix);
                set("next", "Tell the user, then call send_feedback with draft_id " + draft.id() +
                                " to learn whether it was sent.");
                break;
            case Kind::sent:
                set("ok", true), set("status", "sent"), set("reference", phase.text);
                set("attachments", attachmentNames(draft));
                set("next", "Tell the user it was sent with reference " + phase.text +
                                "; the Clipmoor team replies by email when one was given.");
                break;
            case Kind::queued:
                set("ok", true), set("status", "queued"), set("attachments", attachmentNames(draft));
                set("next", "The user pressed Send but " + host + " is unreachable (" + phase.text +
                                "). Clipmoor sends it by itself when it can; nothing to do.");
                break;
            // Unlike an automatic failure this keeps the draft id: the window still holds the
            // report, and a later call can find it sent after the user tries again.
            case Kind::failed:
                set("ok", false), set("status", "failed"), set("draft_id", draft.id()),
                    set("needs_user", true);
                set("message", phase.text);
                set("tell_user",
                    phase.redirected()
                        ? "Sending the feedback failed: " + redirectedText(host, phase.status) +
                              " The report stays in the window; please press Send again later."
                        : std::string("Sending the feedback failed; the window shows why. Please "
                                      "fix it there and press Send."));
                set("next",
                    "Call send_feedback with draft_id " + draft.id() + " to see whether it was sent.");
                break;
            case Kind::cancelled:
                set("ok", false), set("status", "cancelled");
                set("next",
                    "The user closed the report without sending it. Don't send it again unless they ask.");
                break;
        }
    }
    // Added last and whatever the phase, so a notice can accompany a success as well as a failure.
    if (draft.notice)
        set("notice", *draft.notice);
    return JSONValue(std::move(answer));
}

}  // namespace clipmoor
