/*
 * Takes feedback drafts from creation through attachments, diagnostics and sending to an outcome,
 * and keeps the sent log in step. Slow work runs on threads from startWorker, and results come
 * back through dependencies_.main, where a lifetime guard drops them once the center is gone. send
 * hands a job to uploader_ and finishUpload turns the result into a draft phase and a log change,
 * while the outbox loop flushes waiting jobs and updates the same log. shutdown has to run before
 * the members go: it requests the stop, joins the workers and then flushes the log.
 */
#include "AppFeature/feedback/FeedbackCenter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <system_error>
#include <utility>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/Flow.h"
#include "DemoCore/documents/FlowYAML.h"
#include "DemoCore/documents/PendingFile.h"
#include "DemoCore/documents/Project.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/documents/YAMLCoding.h"
#include "DemoCore/process/Threads.h"
#include "DemoCore/text/TextRedactor.h"
#include "DemoCore/text/UnicodeText.h"
#include "Feedback/AttachmentPolicy.h"
#include "Feedback/FeedbackDiagnostics.h"

namespace clipmoor {

namespace fs = std::filesystem;
using namespace feedback;

namespace {

// In seconds, 14 days of 86400 each. pruneScratch removes a folder when it is older than this, so
// one of exactly 14 days stays.
constexpr std::chrono::seconds scratchAge{1209600};
// A flow is a few kilobytes; the flow reader's own cap.
constexpr std::size_t maxFlowBytes = 4 * 1024 * 1024;
// What a masked text becomes in the copy that leaves: no hint of its length.
constexpr std::string_view maskedText =
    "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

// Best effort: a folder that is missing or cannot be deleted is no error for the callers. What
// stays behind in the scratch root is left to a later pruneScratch.
void removeFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Birth time where the file system keeps one, else the modification time.
std::optional<SystemTime> creationDate(const fs::path& path) {
    struct statx facts {};
    // With AT_SYMLINK_NOFOLLOW a link is dated itself, not the file it points to.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &facts) != 0)
        return std::nullopt;
    // statx also succeeds where the file system keeps no birth time, so stx_mask, not the return
    // value, tells whether stx_btime was filled in.
    const statx_timestamp& stamp = (facts.stx_mask & STATX_BTIME) != 0 ? facts.stx_btime : facts.stx_mtime;
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

// Every text of the tree through the one text redactor; keys, numbers and Booleans as they are.
yaml::Node redactedNode(const yaml::Node& node, const fs::path& home) {
    switch (node.kind()) {
        case yaml::Node::Kind::scalar:
            return node.style() == yaml::Node::Style::text
                       ? yaml::Node::text(TextRedactor::redact(node.scalarText(), home))
                       : node;
        case yaml::Node::Kind::sequence: {
            // Containers are rebuilt entry by entry in their own order, because a text may sit at
            // any depth below them.
            yaml::Node out = yaml::Node::sequence();
            for (const yaml::Node& item : node.items())
                out.append(redactedNode(item, home));
            return out;
        }
        case yaml::Node::Kind::mapping: {
            yaml::Node out = yaml::Node::mapping();
            for (const yaml::Node::Entry& entry : node.entries())
                out.append(entry.key, redactedNode(entry.value, home));
            return out;
        }
    }
    return node;
}

// The take's flow with every masked text replaced and the rest redacted like the diagnostics (the
// app's path names the user), written into the draft's scratch folder; none when the flow is
// missing or does not read (its masking could not be vouched for).
std::optional<fs::path> maskedFlowCopy(const fs::path& flowFile, const fs::path& folder,
                                       const fs::path& home) {
    std::optional<std::string> text = readRegularFile(flowFile, maxFlowBytes);
    if (!text)
        return std::nullopt;
    try {
        std::optional<yaml::Node> node = yaml::parse(*text);
        if (!node)
            return std::nullopt;
        // The copy is encoded from this decoded Flow, not cut out of the source text, so the
        // file's layout and YAML comments do not carry over.
        Flow flow = yaml::decode<Flow>(*node);
        // An unset mask counts as unmasked, and a masked step without a text stays without one.
        for (FlowStep& step : flow.steps)
            if (step.mask.value_or(false) && step.text)
                step.text = std::string(maskedText);
        ensurePrivateFolder(folder);
        fs::path copy = folder / "flow.yaml";
        // The masks are in place by now, so the redactor sees maskedText and not the hidden words.
        // Mode 0600 leaves the copy to its owner alone.
        writeFileAtomically(copy, yaml::emit(redactedNode(yaml::encode(flow), home)), 0600);
        return copy;
    } catch (const std::exception&) {
        // A parse, decode or write failure ends here, and takeAttachments then leaves the flow out
        // instead of attaching the unmasked original.
        return std::nullopt;
    }
}

// A take document (JSON) as it leaves: a copy in the draft's scratch folder through the one text
// redactor, like the diagnostics. Its replacements hold no quote or backslash, so the copy is as
// readable as the document. None when the document cannot be read as text.
std::optional<fs::path> redactedDocumentCopy(const fs::path& file, const fs::path& folder,
                                             const fs::path& home) {
    std::optional<std::string> text = readRegularFile(file, DocumentCoding::maxDocumentBytes);
    if (!text || !unicode::isValidUTF8(*text))
        return std::nullopt;
    try {
        ensurePrivateFolder(folder);
        // The copy keeps the document's own name, so two documents of the same name need different
        // folders; takeAttachments uses one folder per take.
        fs::path copy = folder / file.filename();
        writeFileAtomically(copy, TextRedactor::redact(*text, home), 0600);
        return copy;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

FeedbackCenter::FeedbackCenter(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    // The uploader gets the token of shutdown_, so the stop requested in shutdown() is visible to
    // an upload in progress as well as to the outbox loop.
    uploader_.emplace(dependencies_.makeUploader(shutdown_.get_token()));
}

// Joins the workers while the members still exist, since their closures use this directly.
FeedbackCenter::~FeedbackCenter() {
    shutdown();
}

// The draft is only made here: until registerDraft or open has run, draft(id) does not find it.
std::shared_ptr<FeedbackDraft> FeedbackCenter::newDraft() const {
    return std::make_shared<FeedbackDraft>(dependencies_.folders.scratchRoot());
}

// Keyed by the draft's id, not its job id. Registering the same draft twice changes nothing, so
// open can follow an earlier registration.
void FeedbackCenter::registerDraft(const std::shared_ptr<FeedbackDraft>& draft) {
    drafts_[draft->id()] = draft;
}

std::shared_ptr<FeedbackDraft> FeedbackCenter::draft(const std::string& id) const {
    auto found = drafts_.find(id);
    return found == drafts_.end() ? nullptr : found->second;
}

void FeedbackCenter::open(const std::shared_ptr<FeedbackDraft>& draft) {
    registerDraft(draft);
    if (dependencies_.present)
        dependencies_.present(draft);
}

void FeedbackCenter::windowClosed(const std::string& id) {
    std::shared_ptr<FeedbackDraft> found = draft(id);
    if (!found)
        return;
    discard(*found);
    // An agent's draft stays in the map after its window closes, so draft(id) still finds it with
    // its last phase.
    if (!found->fromAgent)
        drafts_.erase(id);
}

// Gives up a draft that has no final outcome yet. A queued one is left alone because the outbox
// still needs its scratch files; an editing, failed or sending draft goes on to the steps below.
void FeedbackCenter::discard(FeedbackDraft& draft) {
    DraftPhase::Kind kind = draft.phase.kind;
    if (kind == DraftPhase::Kind::sent || kind == DraftPhase::Kind::queued ||
        kind == DraftPhase::Kind::cancelled)
        return;
    // finishUpload reads this flag when the stop arrives as FeedbackCancelled, and then sets the
    // phase to cancelled instead of editing.
    draft.discarded = true;
    // With an upload under way the phase is left to finishUpload. Without one no outcome will
    // follow, so the phase is set here.
    if (draft.sendTask)
        draft.sendTask->request_stop();
    else
        draft.set(&FeedbackDraft::phase, DraftPhase::cancelled());
    removeFolder(draft.scratch());
}

// Leaves discarded as it is, so a cancelled upload returns the draft to editing with its scratch
// folder in place. Without a running upload nothing happens.
void FeedbackCenter::stopSending(FeedbackDraft& draft) {
    if (draft.sendTask)
        draft.sendTask->request_stop();
}

// Each new file is tried together with the files accepted so far, so their order can decide which
// ones fit. If A and C pass and B breaks a rule, A and C are added and the notice holds B's
// problem.
void FeedbackCenter::addAttachments(const std::vector<FeedbackAttachment>& attachments,
                                    FeedbackDraft& draft) {
    std::vector<std::string> problems;
    std::vector<FeedbackAttachment> list = draft.attachments;
    for (const FeedbackAttachment& attachment : attachments) {
        // A file already listed is skipped without a notice, also when it comes twice in one call.
        if (std::any_of(list.begin(), list.end(), [&](const auto& a) { return a.url == attachment.url; }))
            continue;
        std::vector<FeedbackAttachment> candidate = list;
        candidate.push_back(attachment);
        if (std::optional<std::string> problem = AttachmentPolicy::validate(candidate)) {
            problems.push_back(*problem);
            continue;
        }
        list = std::move(candidate);
    }
    draft.set(&FeedbackDraft::attachments, std::move(list));
    std::optional<std::string> notice;
    for (const std::string& problem : problems)
        notice = notice ? *notice + "\n" + problem : problem;
    // Set even when there was no problem, which clears the notice of an earlier attempt.
    draft.set(&FeedbackDraft::notice, notice);
}

void FeedbackCenter::addFiles(const std::vector<fs::path>& files, FeedbackDraft& draft) {
    std::vector<std::string> problems;
    std::vector<FeedbackAttachment> made;
    for (const fs::path& file : files) {
        if (auto attachment = FeedbackAttachment::make(file, std::nullopt, AttachmentOrigin::file))
            made.push_back(std::move(*attachment));
        else
            problems.push_back(file.filename().string() +
                               " is a folder or can't be read (zip folders first)");
    }
    // Has to come before the notice below: addAttachments replaces draft.notice, so a text set
    // first would be lost.
    addAttachments(made, draft);
    if (!problems.empty()) {
        std::string text;
        for (const std::string& problem : problems)
            text += (text.empty() ? "" : "\n") + problem;
        // The files that could not be attached at all come first, then what the policy refused,
        // one problem per line.
        if (draft.notice)
            text += "\n" + *draft.notice;
        draft.set(&FeedbackDraft::notice, std::optional<std::string>(text));
    }
}

// Takes the entry off the list; the file on disk stays where it is. An unknown path changes
// nothing.
void FeedbackCenter::removeAttachment(const fs::path& url, FeedbackDraft& draft) {
    std::vector<FeedbackAttachment> list = draft.attachments;
    std::erase_if(list, [&](const FeedbackAttachment& a) { return a.url == url; });
    draft.set(&FeedbackDraft::attachments, std::move(list));
}

void FeedbackCenter::attachScreenshot(FeedbackDraft& draft) {
    const std::string prefix = "Couldn't capture Clipmoor's window: ";
    if (!dependencies_.captureWindow) {
        draft.set(&FeedbackDraft::notice,
                  std::optional<std::string>(prefix + "Open the Clipmoor window first."));
        return;
    }
    try {
        // The capture is given the draft's scratch folder, so a picture written there goes away
        // with that folder.
        fs::path file = dependencies_.captureWindow(draft.scratch());
        std::optional<FeedbackAttachment> attachment =
            FeedbackAttachment::make(file, std::nullopt, AttachmentOrigin::screenshot);
        if (!attachment)
            return;
        // A second capture replaces the first under its new size.
        removeAttachment(attachment->url, draft);
        // Without the removal above, a capture at the same path would be skipped as a duplicate
        // and the entry would keep the old size.
        addAttachments({*attachment}, draft);
    } catch (const std::exception& error) {
        draft.set(&FeedbackDraft::notice, std::optional<std::string>(prefix + error.what()));
    }
}

void FeedbackCenter::attachCrashReports(FeedbackDraft& draft) {
    std::vector<fs::path> files =
        FeedbackDiagnostics::crashReports(dependencies_.crashReportsFolder, 5, dependencies_.clock.now(), 30);
    if (files.empty()) {
        draft.set(&FeedbackDraft::notice,
                  std::optional<std::string>("No Clipmoor crash reports in the last 30 days."));
        return;
    }
    // What is attached are the copies made under the draft's scratch folder, not the reports
    // themselves. Asking twice lists a path once, since addAttachments skips paths it already has.
    addAttachments(
        FeedbackDiagnostics::redactedCopies(files, draft.scratch() / "crash-reports", dependencies_.home),
        draft);
}

// Collects once per draft: a call does nothing while diagnostics are there or on their way. The
// collecting runs on a worker, and the draft is changed in the closure posted to
// dependencies_.main.
void FeedbackCenter::startDiagnostics(const std::shared_ptr<FeedbackDraft>& draft) {
    if (draft->diagnostics || draft->collecting || !dependencies_.collectDiagnostics)
        return;
    draft->set(&FeedbackDraft::collecting, true);
    startWorker([this, draft, guard = lifetime_.weak()](std::stop_token) {
        JSONValue value = dependencies_.collectDiagnostics();
        dependencies_.main.post([guard, draft, value] {
            if (!guard.lock())
                return;
            // Set before collecting is cleared, so there is no moment at which collecting is false
            // and the diagnostics are still missing.
            draft->set(&FeedbackDraft::diagnostics, std::optional<JSONValue>(value));
            draft->set(&FeedbackDraft::collecting, false);
        });
    });
}

// The environment goes in unless parts is draftOnly; diagnostics go in for ReportParts::all, and
// then only if the draft includes them. draftOnly therefore never calls the environment callback,
// which suits a check repeated on each change of the form.
FeedbackReport FeedbackCenter::makeReport(const FeedbackDraft& draft, ReportParts parts) const {
    FeedbackReport report;
    report.kind = draft.kind;
    report.message = draft.message;
    report.email = draft.email;
    report.source = draft.fromAgent ? ReportSource::mcp : ReportSource::app;
    if (dependencies_.environment && parts != ReportParts::draftOnly)
        report.environment = dependencies_.environment();
    report.mcpClient = draft.agent;
    if (draft.includeDiagnostics && parts == ReportParts::all)
        report.diagnostics = draft.diagnostics;
    report.attachments = draft.attachments;
    return report;
}

// Starts one upload and returns at once; the outcome arrives in finishUpload. A draft still
// collecting diagnostics it wants to include is not sent, because the report would go out without
// them.
void FeedbackCenter::send(const std::shared_ptr<FeedbackDraft>& draft) {
    if (draft->includeDiagnostics && draft->collecting)
        return;
    FeedbackReport report = makeReport(*draft);
    // A report that fails its checks is left unsent with no notice set. sendTask stays set until
    // finishUpload, which keeps a second press from starting the same job again.
    if (report.validate() || draft->sendTask)
        return;
    SystemTime now = dependencies_.clock.now();
    FeedbackJob job{draft->jobId(), report, std::nullopt, now, 0};
    draft->set(&FeedbackDraft::phase, DraftPhase::sending(0));
    SentFeedback entry = SentFeedback::of(draft->jobId(), report, draft->automatic, now, SentStatus::sending);
    // The entry as the outcome leaves it is what a notice shows; it needs no diagnostics.
    std::optional<JSONValue> diagnostics = std::exchange(entry.diagnostics, std::nullopt);
    SentFeedback summary = entry;
    entry.diagnostics = std::move(diagnostics);
    // Written on the log's worker: a full log takes a while to rewrite.
    dependencies_.sentLog->record(std::move(entry));
    // Reservations are matched by the draft's id, while the log entry carries the job id. Keeping
    // the reservation would make limiterEntries count this report twice.
    release(draft->id());
    // Shared by the draft, through which discard and stopSending request the stop, and the worker,
    // which passes the token to the uploader.
    auto cancel = std::make_shared<std::stop_source>();
    draft->sendTask = cancel;
    startWorker([this, draft, job, summary, cancel, guard = lifetime_.weak()](std::stop_token) {
        auto progress = [this, draft, guard](double fraction) {
            dependencies_.main.post([guard, draft, fraction] {
                // Progress counts only while the draft is still sending, so a late post cannot
                // replace an outcome with a fraction.
                if (guard.lock() && draft->phase.kind == DraftPhase::Kind::sending)
                    draft->set(&FeedbackDraft::phase, DraftPhase::sending(fraction));
            });
        };
        std::optional<std::string> reference;
        std::exception_ptr error;
        try {
            reference = uploader_->send(job, progress, cancel->get_token());
        } catch (const FeedbackInterrupted&) {
            // Quitting: the job waits in the outbox and its entry says so; the window is gone.
            dependencies_.sentLog->update(job.id, [](SentFeedback& e) { e.status = SentStatus::queued; });
            // finishUpload is skipped, so the phase stays as it is. shutdown joins this worker
            // before it flushes the log, which gets the change above onto disk.
            return;
        } catch (...) {
            // Kept as a pointer so that finishUpload can tell the failures apart by type after the
            // change of thread.
            error = std::current_exception();
        }
        dependencies_.main.post([guard, draft, summary, reference, error] {
            // The draft is held by the closure, but the center may be gone by the time this runs;
            // the outcome is then dropped.
            if (FeedbackCenter* center = guard.lock())
                center->finishUpload(draft, summary, reference, error);
        });
    });
}

// Applies an upload's result to the phase, the log entry, the scratch folder and the notice.
// Without a reference there has to be an error, since rethrow_exception on a null pointer is
// undefined.
void FeedbackCenter::finishUpload(const std::shared_ptr<FeedbackDraft>& draft, SentFeedback summary,
                                  std::optional<std::string> reference, std::exception_ptr error) {
    FeedbackSentLog& log = *dependencies_.sentLog;
    const std::string jobId = draft->jobId();
    // The outcome's change of the entry, made to the log and to the notice's copy alike.
    std::function<void(SentFeedback&)> change;
    auto failed = [](std::string problem) {
        return [problem = std::move(problem)](SentFeedback& e) {
            e.status = SentStatus::failed;
            e.problem = problem;
        };
    };
    if (reference) {
        draft->set(&FeedbackDraft::phase, DraftPhase::sent(*reference));
        change = [reference = *reference](SentFeedback& e) {
            e.status = SentStatus::sent;
            e.reference = reference;
        };
        if (dependencies_.log)
            dependencies_.log("feedback " + *reference + " sent" +
                              (draft->automatic ? " automatically" : ""));
        // Once sent, the files are no longer needed. The other outcomes keep the folder here: a
        // queued report needs it for the outbox, a failed or stopped one for another try.
        removeFolder(draft->scratch());
    } else {
        try {
            std::rethrow_exception(error);
        } catch (const FeedbackCancelled&) {
            draft->set(&FeedbackDraft::phase,
                       draft->discarded ? DraftPhase::cancelled() : DraftPhase::editing());
            // The attempt leaves no entry. change stays empty, so summary keeps the status sending
            // and postNotice shows nothing for it.
            log.remove(jobId);
        } catch (const FeedbackError& failure) {
            // A retryable failure counts as queued, not failed. The log entry keeps that status
            // until flushOutbox reports the job as sent or withdrawn.
            if (failure.isRetryable()) {
                draft->set(&FeedbackDraft::phase, DraftPhase::queued(failure.what()));
                change = [](SentFeedback& e) { e.status = SentStatus::queued; };
            } else {
                draft->set(&FeedbackDraft::phase, DraftPhase::failed(failure.what(), failure.status()));
                change = failed(failure.what());
            }
        } catch (const std::exception& failure) {
            draft->set(&FeedbackDraft::phase, DraftPhase::failed(failure.what()));
            change = failed(failure.what());
        }
    }
    if (change) {
        // The notice's copy comes first, because the next statement moves change away.
        change(summary);
        log.update(jobId, std::move(change));
    }
    // Lets send start again, which it refuses while sendTask is set.
    draft->sendTask.reset();
    postNotice(*draft, summary);
}

// A notice is shown for automatic drafts alone, and only when the report was sent or queued. A
// failure is left to the log entry and the draft's phase.
void FeedbackCenter::postNotice(const FeedbackDraft& draft, const SentFeedback& entry) {
    if (!draft.automatic || !dependencies_.notice)
        return;
    if (entry.status == SentStatus::sent || entry.status == SentStatus::queued)
        dependencies_.notice(entry);
}

// Joins the logged reports with the reservations, newest first. Without the reservations, reports
// prepared but not yet sent would be missing. On equal dates the stable sort keeps log entries
// ahead of reservations.
std::vector<SentFeedback> FeedbackCenter::limiterEntries() const {
    std::vector<SentFeedback> entries = dependencies_.sentLog->entries();
    entries.insert(entries.end(), reservations_.begin(), reservations_.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SentFeedback& a, const SentFeedback& b) { return a.date > b.date; });
    return entries;
}

// The entry's id has to be the draft's id, since send releases by that. Duplicates are not
// checked, but release removes every entry with the id.
void FeedbackCenter::reserve(const SentFeedback& entry) {
    reservations_.push_back(entry);
}

void FeedbackCenter::release(const std::string& id) {
    std::erase_if(reservations_, [&](const SentFeedback& e) { return e.id == id; });
}

// None means the take could not be looked up or does not exist; an empty list means it was found
// but no requested part could be attached. A part that is missing or unreadable is left out
// without an error.
std::optional<std::vector<FeedbackAttachment>> FeedbackCenter::takeAttachments(
    const std::string& takeId, const std::set<TakePart>& parts, const ProjectLibrary& library,
    const fs::path& scratch, const fs::path& home) {
    std::optional<FoundTake> found;
    try {
        found = library.findTake(takeId);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!found)
        return std::nullopt;
    fs::path folder = library.takeDirectory(found->project, takeId);
    std::vector<FeedbackAttachment> attachments;
    // The attachment's name starts with the take's id, so take "t1" gives "t1-flow.yaml" and files
    // of several takes stay apart in one report.
    auto add = [&](TakePart part, const std::optional<fs::path>& file, const std::string& name) {
        if (!parts.contains(part) || !file)
            return;
        if (auto attachment = FeedbackAttachment::make(*file, takeId + "-" + name, AttachmentOrigin::take))
            attachments.push_back(std::move(*attachment));
    };
    // The movies are attached from the take's own folder, while the three documents below go out
    // as scratch copies.
    if (!found->log.video.empty())
        add(TakePart::raw, folder / found->log.video, found->log.video);
    if (parts.contains(TakePart::rendered))
        if (std::optional<fs::path> movie = newestExport(folder / "exports"))
            add(TakePart::rendered, movie, movie->filename().string());
    const fs::path copies = scratch / ("take-" + takeId);
    // Checked here although add checks it too: the arguments are evaluated before the call, so an
    // unrequested copy would otherwise be written to scratch.
    if (parts.contains(TakePart::flow))
        add(TakePart::flow, maskedFlowCopy(folder / "flow.yaml", copies, home), "flow.yaml");
    if (parts.contains(TakePart::render))
        add(TakePart::render, redactedDocumentCopy(folder / "render.json", copies, home), "render.json");
    if (parts.contains(TakePart::events))
        add(TakePart::events, redactedDocumentCopy(folder / "events.json", copies, home), "events.json");
    return attachments;
}

std::vector<TakeLog> FeedbackCenter::recentTakes(std::size_t limit, const ProjectLibrary& library) {
    std::vector<TakeLog> takes;
    for (const Project& project : library.projects())
        for (TakeLog& take : library.takes(project.slug))
            takes.push_back(std::move(take));
    // Sorted before the cut: the takes are gathered project by project, so the newest may stand at
    // the end.
    std::stable_sort(takes.begin(), takes.end(),
                     [](const TakeLog& a, const TakeLog& b) { return a.createdAt > b.createdAt; });
    if (takes.size() > limit)
        takes.resize(limit);
    return takes;
}

// Looks at the folder's direct entries by extension in any letter case. A folder that is missing
// or cannot be opened gives none, and on equal times the entry seen first stays.
std::optional<fs::path> FeedbackCenter::newestExport(const fs::path& folder) {
    std::optional<fs::path> newest;
    fs::file_time_type newestTime = fs::file_time_type::min();
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return std::nullopt;
    for (const fs::directory_entry& entry : entries) {
        std::string extension = unicode::lowercased(entry.path().extension().string());
        if (extension != ".mp4" && extension != ".mov" && extension != ".m4v")
            continue;
        std::error_code timeError;
        fs::file_time_type modified = fs::last_write_time(entry.path(), timeError);
        if (timeError)
            modified = fs::file_time_type::min();
        // The test for an empty newest matters when a time cannot be read: such a file counts as
        // the earliest possible and would never compare as later, yet it is still taken if nothing
        // else is there.
        if (!newest || modified > newestTime) {
            newest = entry.path();
            newestTime = modified;
        }
    }
    return newest;
}

// Clears what earlier runs left behind. The paths of queued attachments are gathered first,
// because a folder holding one of them stays whatever its age.
void FeedbackCenter::pruneScratch(SystemTime now) const {
    // A job or log written when the app was killed leaves its pending file; a live writer's stays.
    removeAbandonedPendingFiles(dependencies_.folders.outbox());
    removeAbandonedPendingFiles(dependencies_.folders.sentLog().parent_path());
    std::vector<fs::path> kept;
    for (const FeedbackJob& job : uploader_->outbox().list())
        for (const FeedbackAttachment& attachment : job.report.attachments)
            kept.push_back(attachment.url);
    std::error_code error;
    fs::directory_iterator children(dependencies_.folders.scratchRoot(), error);
    if (error)
        return;
    for (const fs::directory_entry& child : children) {
        // The closing slash keeps a folder from matching a longer name: "/s/ab/" is no prefix of
        // "/s/abc/x.png", but "/s/ab" would be.
        const std::string folder = child.path().string() + "/";
        // A queued report still needs its files.
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const fs::path& p) { return p.string().starts_with(folder); }))
            continue;
        // A folder without a readable date counts as made now, so its age is zero and it stays.
        SystemTime created = creationDate(child.path()).value_or(now);
        if (now - created > scratchAge)
            removeFolder(child.path());
    }
}

void FeedbackCenter::startWorker(std::function<void(std::stop_token)> work) {
    // Shared with shutdown, which requests the stop and takes the list under the same lock. A
    // worker is therefore either in the list that shutdown joins or not started.
    std::lock_guard guard(workersLock_);
    if (shutdown_.stop_requested())
        return;
    // Workers that are done are joined here, so the list keeps only those still running rather
    // than one finished thread per upload for the app's whole life.
    std::erase_if(workers_, [](const Worker& worker) { return worker.finished->load(); });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{startJoiningThread([work = std::move(work), finished](std::stop_token stop) {
                                  work(std::move(stop));
                                  // The thread's last step. Nothing but its own end remains after
                                  // this, so joining it under workersLock_ does not wait for work.
                                  finished->store(true);
                              }),
                              finished});
}

void FeedbackCenter::startOutboxLoop() {
    // The loop listens to shutdown_, whose stop is requested before the workers are joined; the
    // join would otherwise wait out the interval.
    startWorker([this](std::stop_token) { runOutbox(shutdown_.get_token()); });
}

void FeedbackCenter::runOutbox(std::stop_token stop) {
    // Pruned once per loop, before the first flush; later rounds only flush.
    pruneScratch(dependencies_.clock.now());
    while (!stop.stop_requested()) {
        flushOutbox(stop);
        // The interval comes after a flush, so waiting reports are tried right at the start. A
        // false from sleep ends the loop.
        if (!dependencies_.clock.sleep(dependencies_.outboxInterval, stop))
            return;
    }
}

// Brings the log in line with what the flush reports. A result other than sent or withdrawn
// changes nothing, so that entry keeps its status. This runs on the outbox worker, whereas
// finishUpload makes its log changes through dependencies_.main.
void FeedbackCenter::flushOutbox(std::stop_token stop) {
    for (const FlushOutcome& outcome : uploader_->flushOutbox(stop)) {
        if (outcome.result == FlushOutcome::Result::sent) {
            if (dependencies_.log)
                dependencies_.log("feedback " + *outcome.reference + " sent from the outbox");
            dependencies_.sentLog->update(outcome.jobId, [reference = outcome.reference](SentFeedback& e) {
                e.status = SentStatus::sent;
                e.reference = reference;
            });
        } else if (outcome.result == FlushOutcome::Result::withdrawn) {
            // A withdrawn job is recorded as failed along with its problem.
            dependencies_.sentLog->update(outcome.jobId, [problem = outcome.problem](SentFeedback& e) {
                e.status = SentStatus::failed;
                e.problem = problem;
            });
        }
    }
}

// Can be called more than once, as the destructor does after an explicit call: the second time
// there are no workers to join and the log is flushed again.
void FeedbackCenter::shutdown() {
    std::vector<Worker> workers;
    {
        std::lock_guard guard(workersLock_);
        shutdown_.request_stop();
        // Moved out so that the join happens without the lock; a worker waiting for workersLock_
        // could otherwise never finish.
        workers = std::move(workers_);
    }
    workers.clear();  // joins
    // Their last changes of the sent log (a report kept for the next start) are on disk before
    // the app goes on quitting.
    dependencies_.sentLog->flush();
}

}  // namespace clipmoor
