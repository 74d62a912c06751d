#pragma once
// The app's side of problem reports: the drafts registry, attachments under the policy (files,
// take parts, the window screenshot, crash reports), turning a draft into a report, sending it
// through the uploader with an entry in the sent log, following the upload to its outcome, and the
// outbox loop that sends waiting reports later and prunes old scratch folders.
//
// Threads: everything that touches a draft runs on the main thread. Uploads run on a worker of
// the center's own and report progress and outcomes back through the main executor; the outbox
// loop runs on another worker for the life of the center. shutdown() interrupts both without
// withdrawing anything: jobs and sent-log entries stay for the next start. Only Stop (stopSending)
// and closing the window (discard) withdraw a report.
//
// The window, the notice and the window capture are seams the windows fill later.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AppFeature/feedback/FeedbackDraft.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "Feedback/FeedbackFolders.h"
#include "Feedback/FeedbackUploader.h"
#include "Feedback/SentFeedbackLog.h"

namespace clipmoor {

enum class TakePart { raw, rendered, flow, render, events };

class FeedbackCenter {
  public:
    struct Dependencies {
        MainExecutor& main;
        const Clock& clock;
        feedback::FeedbackFolders folders;
        std::shared_ptr<feedback::FeedbackSentLog> sentLog;
        // The standard uploader (the client of the build's service, the outbox of `folders`),
        // made once and interrupted by the given token; every send and flush shares it.
        std::function<feedback::FeedbackUploader(std::stop_token shutdown)> makeUploader;
        // The environment of a new report (the collector of the app's facts).
        std::function<feedback::FeedbackEnvironment()> environment;
        // The diagnostics payload; blocking (the doctor), called off the main thread.
        std::function<JSONValue()> collectDiagnostics;
        // One line of the diagnostics log; any thread.
        std::function<void(const std::string&)> log;
        // Shows a draft to the user (the Send Feedback window); main thread. None: nothing shown.
        std::function<void(const std::shared_ptr<FeedbackDraft>&)> present;
        // Tells the user of an agent's report that went out or waits (the notification); main thread.
        std::function<void(const feedback::SentFeedback&)> notice;
        // Writes a PNG of the app's main window into the folder and gives its path; throws
        // std::runtime_error with the reason ("Open the Clipmoor window first."). Main thread.
        std::function<std::filesystem::path(const std::filesystem::path& folder)> captureWindow;
        // The user's home (redaction) and the crash reports folder.
        std::filesystem::path home;
        std::filesystem::path crashReportsFolder;
        // Between two passes of the outbox loop.
        std::chrono::duration<double> outboxInterval = std::chrono::seconds(900);
    };

    explicit FeedbackCenter(Dependencies dependencies);
    ~FeedbackCenter();
    FeedbackCenter(const FeedbackCenter&) = delete;
    FeedbackCenter& operator=(const FeedbackCenter&) = delete;

    // MARK: main thread

    std::shared_ptr<FeedbackDraft> newDraft() const;
    void registerDraft(const std::shared_ptr<FeedbackDraft>& draft);
    std::shared_ptr<FeedbackDraft> draft(const std::string& id) const;
    // Shows the draft through the present seam and registers it.
    void open(const std::shared_ptr<FeedbackDraft>& draft);
    // The window closed: discards a draft that has not gone out; a user's draft leaves the registry.
    void windowClosed(const std::string& id);
    // Stops a draft that has not gone out: cancels its upload (withdrawn), deletes its scratch folder.
    void discard(FeedbackDraft& draft);
    // Stops the upload without closing: the draft returns to editing, its log entry goes.
    void stopSending(FeedbackDraft& draft);

    // Each problem becomes a line of the draft's notice; a clean step clears it.
    void addAttachments(const std::vector<feedback::FeedbackAttachment>& attachments, FeedbackDraft& draft);
    void addFiles(const std::vector<std::filesystem::path>& files, FeedbackDraft& draft);
    void removeAttachment(const std::filesystem::path& url, FeedbackDraft& draft);
    void attachScreenshot(FeedbackDraft& draft);
    void attachCrashReports(FeedbackDraft& draft);
    // Collects the draft's diagnostics on a worker when it has none.
    void startDiagnostics(const std::shared_ptr<FeedbackDraft>& draft);

    // What the report carries besides the draft's own words and files.
    enum class ReportParts { all, withoutDiagnostics, draftOnly };
    // The report Send would send. The window's hint and preview ask for less on every key: the
    // diagnostics (up to 512 KiB) they weigh once, and the environment (files read) is not needed
    // to judge the report.
    feedback::FeedbackReport makeReport(const FeedbackDraft& draft,
                                        ReportParts parts = ReportParts::all) const;
    // Starts the upload and returns at once; the outcome arrives in the draft's phase. Refuses
    // silently while diagnostics are collected, when the report does not validate and while an
    // upload runs.
    void send(const std::shared_ptr<FeedbackDraft>& draft);

    // The sent log's entries with the reports being prepared right now (reserved by the agent
    // tool between its verdict and its send), newest first.
    std::vector<feedback::SentFeedback> limiterEntries() const;
    void reserve(const feedback::SentFeedback& entry);
    void release(const std::string& id);

    const feedback::FeedbackSentLog& sentLog() const { return *dependencies_.sentLog; }
    const Dependencies& dependencies() const { return dependencies_; }

    // MARK: any thread

    // The parts of a take that exist, named "<take id>-<file name>"; none when the library has no
    // such take. The movies are attached where they lie; the documents (flow, render settings, event
    // log) are copies in `scratch` redacted like the diagnostics (`home` as "~", user names, addresses
    // and tokens removed), the flow's masked texts as bullets.
    static std::optional<std::vector<feedback::FeedbackAttachment>> takeAttachments(
        const std::string& takeId, const std::set<TakePart>& parts, const ProjectLibrary& library,
        const std::filesystem::path& scratch, const std::filesystem::path& home);
    // The take logs of every project of the library, newest created_at first (compared as text; equal
    // texts keep the library's order), at most `limit`.
    static std::vector<TakeLog> recentTakes(std::size_t limit, const ProjectLibrary& library);
    // The newest .mp4/.mov/.m4v directly in the folder.
    static std::optional<std::filesystem::path> newestExport(const std::filesystem::path& folder);
    // Deletes scratch folders older than 14 days (birth time, else modification time), except
    // those holding an attachment of a job still in the outbox, and the pending files that a killed
    // app left in the outbox and beside the sent log.
    void pruneScratch(SystemTime now) const;

    // One pass of the outbox loop: sends what waits, logs and marks what went out as sent and what
    // was withdrawn as failed. Off the main thread.
    void flushOutbox(std::stop_token stop = {});
    // Starts the outbox loop: prune once, then flush at once and after every interval.
    void startOutboxLoop();
    // Interrupts the loop and the uploads (their jobs stay), waits for the workers and for the sent
    // log's changes to be written.
    void shutdown();

  private:
    void finishUpload(const std::shared_ptr<FeedbackDraft>& draft, feedback::SentFeedback summary,
                      std::optional<std::string> reference, std::exception_ptr error);
    void postNotice(const FeedbackDraft& draft, const feedback::SentFeedback& entry);
    void runOutbox(std::stop_token stop);
    void startWorker(std::function<void(std::stop_token)> work);

    Dependencies dependencies_;
    std::stop_source shutdown_;
    std::optional<feedback::FeedbackUploader> uploader_;
    std::map<std::string, std::shared_ptr<FeedbackDraft>> drafts_;
    std::vector<feedback::SentFeedback> reservations_;
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex workersLock_;
    std::vector<Worker> workers_;
    Lifetime<FeedbackCenter> lifetime_{this};
};

}  // namespace clipmoor
