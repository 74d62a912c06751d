/*
 * Checks what becomes of a feedback report from the call or the window's Send until it is sent,
 * queued, failed, cancelled or refused. ToolFixture wires the tool and the center to an in-memory
 * service, a clock moved by hand and a temporary folder that also plays the user's home. Most
 * tests make a call and compare three records of it: the answer, the sent log and the requests or
 * jobs left behind. The center's state belongs to the main executor, so tests reach drafts through
 * runOnMain and drain the executor before reading what callbacks posted. The last tests cover
 * scratch folders, withdrawn uploads, crash reports and diagnostics.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "AppFeature/feedback/FeedbackTool.h"
#include "AppFeature/feedback/ReportEnvironment.h"
#include "AppTestSupport.h"
#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/FlowYAML.h"
#include "DemoCore/documents/Project.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/documents/YAMLCoding.h"
#include "DemoCoreTesting/ManualClock.h"
#include "FeedbackTesting/FakeFeedbackService.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
using namespace clipmoor::feedback;
using clipmoor::feedback::testing::FakeFeedbackService;
using clipmoor::test::appEpoch;
using clipmoor::test::SerialExecutor;

namespace {

// The tool on the test's thread (the IPC thread), the center on a serial main thread, the
// in-memory service behind the real client and uploader, time moved by hand.
struct ToolFixture {
    // The order of the members matters: folders is built from folder, and sentLog from folders.
    // Destruction runs the other way, so the tool goes before the center it uses, and the
    // temporary folder goes last, when nothing writes to it any more.
    clipmoor::testing::TemporaryFolder folder;
    clipmoor::testing::ManualClock clock{appEpoch};
    SerialExecutor main;
    std::shared_ptr<FakeFeedbackService> service = std::make_shared<FakeFeedbackService>();
    FeedbackFolders folders{folder / "Support" / "Feedback"};
    std::shared_ptr<FeedbackSentLog> sentLog = std::make_shared<FeedbackSentLog>(folders.sentLog());
    // The tool asks for the mode through a callback instead of holding a copy, so a test can
    // change it between two calls and the next call follows the new value.
    AgentFeedbackMode mode = AgentFeedbackMode::automatic;
    // This list and the two below are filled by the center's callbacks. While another thread may
    // still be at work, read them through runOnMain or after draining the executor.
    std::vector<std::string> logLines;
    std::vector<std::string> presented;
    std::vector<std::string> notices;
    // The center reaches this through a callback that looks it up at each use. A test can
    // therefore swap it at any time, to run code in the middle of a call or to return a payload
    // that is too big.
    std::function<JSONValue()> diagnostics = [] { return JSONValue::object({{"doctor", JSONValue()}}); };
    std::unique_ptr<FeedbackCenter> center;
    std::unique_ptr<FeedbackTool> tool;

    // The callbacks below capture this, so the fixture must stay at one address for its whole
    // life. Tests create it as a local variable and pass it on by reference.
    ToolFixture() {
        center = std::make_unique<FeedbackCenter>(FeedbackCenter::Dependencies{
            .main = main,
            .clock = clock,
            .folders = folders,
            .sentLog = sentLog,
            .makeUploader =
                [this](std::stop_token shutdown) {
                    // An uploader made here gets its own client and its own outbox object, but
                    // these share the one service and the one outbox folder. What one uploader
                    // leaves on disk, the next one finds. The stop token lets a shutdown reach an
                    // upload that is under way.
                    return FeedbackUploader(
                        FeedbackClient(feedback::testing::fakeBase, "feedback.test", service),
                        FeedbackOutbox(folders.outbox()), clock, shutdown);
                },
            .environment =
                [] {
                    return reportEnvironment(ReportFacts{"1.0", "7", "stable", "Debian", {}, "x86_64", "i"});
                },
            .collectDiagnostics = [this] { return diagnostics(); },
            .log = [this](const std::string& line) { logLines.push_back(line); },
            .present =
                [this](const std::shared_ptr<FeedbackDraft>& draft) { presented.push_back(draft->id()); },
            .notice = [this](const SentFeedback& entry) { notices.push_back(entry.id); },
            .captureWindow = [](const std::filesystem::path&) -> std::filesystem::path {
                // There is no window to capture in a test. The throw drives the path where the
                // picture fails but the report still goes on, and its text comes back in the
                // notice that FilesAndScreenshotsWaitForTheUser compares.
                throw std::runtime_error("Open the Clipmoor window first.");
            },
            .home = folder.path(),
            .crashReportsFolder = folder / "crashes",
        });
        // Made after the center, which it needs. The first number of the limiter is the hourly
        // limit that the tests count up to: nine or ten seeded entries leave one place or none.
        tool = std::make_unique<FeedbackTool>(
            FeedbackTool::Dependencies{.center = *center,
                                       .main = main,
                                       .clock = clock,
                                       .mode = [this] { return mode; },
                                       .limiter = AgentFeedbackLimiter{10, 15, 600},
                                       .libraryRoot = folder / "Library",
                                       .home = folder.path(),
                                       .serviceHost = "feedback.test"});
    }
    // Stop the center's work first, then run what it has already posted to the main executor. The
    // posted callbacks write to members of this fixture, so they must finish before the members
    // are destroyed. The quit test has called shutdown() before this, so it has to bear a second
    // call.
    ~ToolFixture() {
        center->shutdown();
        main.drain();
    }

    JSONValue call(const std::string& arguments) {
        // The second argument is the fixture's folder, where the tests put the files they name by
        // a relative path such as notes.txt.
        return tool->run(JSONValue::parse(arguments), folder.path().string());
    }
    // Returns the error itself, so that a test can compare its code, hint and waiting time. An
    // exception of another type passes through and fails the test.
    ToolError refusal(const std::string& arguments) {
        try {
            call(arguments);
        } catch (const ToolError& error) {
            return error;
        }
        // ADD_FAILURE does not end the test. The empty error returned next makes the caller's
        // comparisons fail too, and the message above them names the arguments that got through.
        ADD_FAILURE() << "not refused: " << arguments;
        return {};
    }
    // Puts reports into the sent log without calling the tool, as if they had gone out earlier.
    // They count for the hourly limit because they are marked automatic and lie within the last
    // hour.
    void seedAutomatic(int count) {
        for (int i = 0; i < count; ++i) {
            SentFeedback entry;
            entry.id = "seed-" + std::to_string(i);
            entry.automatic = true;
            entry.status = SentStatus::sent;
            entry.message = "earlier report " + std::to_string(i);
            // Entry 0 is 5 minutes old and each further one a minute older. Ten entries reach back
            // 14 minutes, so all of them still count and the first place comes free 46 minutes
            // from now.
            entry.date = clock.now() - std::chrono::minutes(5 + i);
            sentLog->record(entry);
        }
    }
};

}  // namespace

// Fault: an agent's text report not reaching the service, its answer given before the sent log
// holds the outcome, or its repeat sent again.
TEST(FeedbackTool, TextReportIsSentThenARepeatIsADuplicate) {
    ToolFixture f;
    JSONValue answer =
        f.call(R"({"message":"Export hangs at 99%","_mcp_client":{"name":"Editor","version":"1.2"}})");
    EXPECT_EQ(*answer.get("status"), JSONValue("sent"));
    EXPECT_EQ(*answer.get("reference"), JSONValue("fb_1"));
    EXPECT_EQ(*answer.get("attachments"), JSONValue(JSONValue::Array{}));
    // The file says what the answer says when the agent reads it (another reader of the file
    // waits for none of this log's changes).
    auto entries = FeedbackSentLog(f.sentLog->file()).entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].status, SentStatus::sent);
    EXPECT_EQ(entries[0].reference, "fb_1");
    // The agent's name is put together from the name and the version in _mcp_client.
    EXPECT_EQ(entries[0].agent, "Editor 1.2");
    EXPECT_TRUE(entries[0].automatic);
    // The log line and the notice are delivered on the main executor, which may still have them
    // waiting when the answer is back. Without the drain the next two checks would race with it.
    f.main.drain();
    EXPECT_EQ(f.logLines, (std::vector<std::string>{"feedback fb_1 sent automatically"}));
    EXPECT_EQ(f.notices.size(), 1u);
    EXPECT_TRUE(f.service->report("fb_1").completed);

    // The repeat differs from the first message in case, spacing and punctuation, yet must be
    // recognised as the same report. Half a minute has passed, which the answer gives as 1 min,
    // not 0.
    f.clock.advance(std::chrono::seconds(30));
    JSONValue repeat = f.call(R"({"message":"export HANGS at 99 %!"})");
    EXPECT_EQ(*repeat.get("status"), JSONValue("duplicate"));
    EXPECT_EQ(*repeat.get("reference"), JSONValue("fb_1"));
    EXPECT_NE(repeat.get("next")->asString()->find("went out 1 min ago"), std::string::npos);
    EXPECT_EQ(f.service->count("POST /v1/feedback"), 2u);  // create and complete of the first only
}

TEST(FeedbackTool, TheEleventhReportOfTheHourIsRateLimited) {
    ToolFixture f;
    f.seedAutomatic(10);
    ToolError error = f.refusal(R"({"message":"one more"})");
    // Ten seeded reports fill the limit of 10, so this call is the one too many. It must be
    // refused before anything is sent, which the empty request list at the end confirms.
    EXPECT_EQ(error.code, "rate_limited");
    EXPECT_EQ(error.retryable, true);
    // The oldest seeded entry is 14 minutes old: 46 minutes to wait.
    EXPECT_EQ(error.retryAfterMs, 46 * 60 * 1000);
    EXPECT_NE(error.hint.find("10 reports in the last hour"), std::string::npos);
    EXPECT_TRUE(f.service->requests().empty());
}

// Fault: concurrent calls all judged before any of them is recorded, so all pass the limit.
TEST(FeedbackTool, ACallBeingPreparedCountsForTheLimit) {
    ToolFixture f;
    // Nine entries leave exactly one free place. The outer call takes it before it gathers
    // diagnostics, so the inner call finds 9 + 1 = 10 reports and must be refused.
    f.seedAutomatic(9);
    std::optional<ToolError> second;
    f.diagnostics = [&] {
        // The second call arrives while the first gathers its diagnostics.
        try {
            // The inner call leaves out diagnostics, otherwise it would enter this same function
            // again and recurse. Its error is caught here so that it does not become a failure of
            // the outer call's diagnostics.
            f.call(R"({"message":"a second finding","include_diagnostics":false})");
        } catch (const ToolError& error) {
            second = error;
        }
        return JSONValue::object({});
    };
    JSONValue first = f.call(R"({"message":"the first finding"})");
    EXPECT_EQ(*first.get("status"), JSONValue("sent"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code, "rate_limited");
    // A refused report gives its place back.
    f.diagnostics = [] { return JSONValue::object({{"big", std::string(600000, 'x')}}); };
    // With the first finding the log holds ten entries again. Removing one makes room for a single
    // report, so the next call is judged on its size and not turned away by the limit.
    f.sentLog->remove("seed-0");
    // The code must be bad_request: the diagnostics of 600000 characters are too big. If the
    // refusal kept its place, the log's nine entries plus that place would make ten, and the small
    // report below would be rate limited instead of sent.
    EXPECT_EQ(f.refusal(R"({"message":"too much"})").code, "bad_request");
    EXPECT_EQ(*f.call(R"({"message":"fits","include_diagnostics":false})").get("status"), JSONValue("sent"));
}

// Fault: a report lost while the service is down, or never sent once it is back.
TEST(FeedbackTool, ServiceDownQueuesThenTheOutboxSends) {
    ToolFixture f;
    // Status 0 stands for no answer at all, which the tool words as an unreachable host. The last
    // number is how many requests fail this way. The call has to use up all three with its own
    // tries, since the flush below expects a working service.
    f.service->inject({"POST", "/v1/feedback", 0, 3});
    JSONValue answer = f.call(R"({"message":"offline report"})");
    EXPECT_EQ(*answer.get("status"), JSONValue("queued"));
    EXPECT_NE(answer.get("next")->asString()->find("feedback.test is unreachable"), std::string::npos);
    EXPECT_EQ(f.sentLog->entries().at(0).status, SentStatus::queued);

    // Sends what the outbox holds and updates the existing entry instead of adding one: entry 0
    // turns from queued to sent and gains its reference. The job must leave the outbox as well, or
    // the report would go out again at the next flush.
    f.center->flushOutbox();
    auto entries = f.sentLog->entries();
    EXPECT_EQ(entries.at(0).status, SentStatus::sent);
    EXPECT_EQ(entries.at(0).reference, "fb_1");
    EXPECT_TRUE(FeedbackOutbox(f.folders.outbox()).list().empty());
    EXPECT_EQ(f.logLines.back(), "feedback fb_1 sent from the outbox");
}

// Fault: a refused report shown as queued forever.
TEST(FeedbackTool, RefusalsAndWithdrawalsEndFailed) {
    ToolFixture f;
    // A 400 is final, so the report fails at once, with the service's own words as the message. A
    // 503, as injected further down, is worth another try and leaves the report queued.
    f.service->inject({"POST", "/v1/feedback", 400, 1});
    JSONValue answer = f.call(R"({"message":"refused report"})");
    EXPECT_EQ(*answer.get("status"), JSONValue("failed"));
    EXPECT_EQ(*answer.get("message"), JSONValue("Injected 400."));
    EXPECT_EQ(f.sentLog->entries().at(0).status, SentStatus::failed);

    // Queued first, then withdrawn by the loop: the entry says failed, with the reason.
    f.service->inject({"POST", "/v1/feedback", 503, 3});
    EXPECT_EQ(*f.call(R"({"message":"second report"})").get("status"), JSONValue("queued"));
    f.service->inject({"POST", "/v1/feedback", 404, 1});
    f.center->flushOutbox();
    // The refused report is in the log too. Index 0 is the second report because the log lists the
    // newest entry first.
    SentFeedback second = f.sentLog->entries().at(0);
    EXPECT_EQ(second.status, SentStatus::failed);
    EXPECT_EQ(second.problem, "Injected 404.");
}

// Fault: a redirect (the client never follows one) answered as if the agent could mend the report.
TEST(FeedbackTool, ARedirectIsNoFaultOfTheReport) {
    ToolFixture f;
    // The answer must tell the agent that neither a changed report nor a retry helps. That is why
    // the whole text is compared and not just the status.
    f.service->inject({"POST", "/v1/feedback", 302, 1});
    JSONValue answer = f.call(R"({"message":"moved service"})");
    EXPECT_EQ(*answer.get("status"), JSONValue("failed"));
    EXPECT_EQ(
        *answer.get("next"),
        JSONValue("feedback.test answered with a redirect (HTTP 302), which Clipmoor does not follow. The "
                  "report was not sent and is marked failed; Clipmoor does not retry it, and changing "
                  "the report does not help. If it matters, ask the user to send it later with Help > "
                  "Send Feedback\u2026 in Clipmoor."));
    EXPECT_EQ(f.sentLog->entries().at(0).status, SentStatus::failed);
    EXPECT_TRUE(FeedbackOutbox(f.folders.outbox()).list().empty()) << "no job left to retry";

    // The user's Send in the window meets the same redirect.
    f.mode = AgentFeedbackMode::ask;
    std::string id = *f.call(R"({"message":"window report","wait_seconds":0})").get("draft_id")->asString();
    auto draft = runOnMain(f.main, [&] { return f.center->draft(id); });
    // Injected after the draft is open and before Send, so that the window's upload is the request
    // that meets it.
    f.service->inject({"POST", "/v1/feedback", 307, 1});
    runOnMain(f.main, [&] {
        // Sent without waiting for the diagnostics the window is still collecting.
        draft->set(&FeedbackDraft::includeDiagnostics, false);
        f.center->send(draft);
    });
    // Sending runs in the background, and the draft's sendTask becomes null when it has ended. The
    // loop looks on the main executor, where the draft lives, and gives up after 500 rounds of 10
    // ms, about 5 seconds, so a stuck send fails the checks below instead of hanging.
    for (int i = 0; i < 500 && runOnMain(f.main, [&] { return draft->sendTask != nullptr; }); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A call with a draft_id asks after an existing draft instead of making a new one. The same
    // redirect is worded for the user here, because the report is still in the window and can be
    // sent again from there.
    JSONValue later = f.call(R"({"draft_id":")" + id + R"(","wait_seconds":0})");
    EXPECT_EQ(*later.get("status"), JSONValue("failed"));
    EXPECT_EQ(
        *later.get("tell_user"),
        JSONValue("Sending the feedback failed: feedback.test answered with a redirect (HTTP 307), which "
                  "Clipmoor does not follow. The report stays in the window; please press Send again "
                  "later."));

    // Any other refusal still asks for a mended report.
    f.mode = AgentFeedbackMode::automatic;
    f.service->inject({"POST", "/v1/feedback", 400, 1});
    EXPECT_NE(
        f.call(R"({"message":"bad report"})").get("next")->asString()->find("Fix what the message says"),
        std::string::npos);
}

// Fault: files, recordings or the app's picture leaving without the user's approval.
TEST(FeedbackTool, FilesAndScreenshotsWaitForTheUser) {
    ToolFixture f;
    // The relative path in the call below finds this file because call() passes the same folder.
    std::ofstream(f.folder / "notes.txt") << "notes";
    JSONValue answer =
        f.call(R"({"message":"see notes","attachments":[{"path":"notes.txt"}],"wait_seconds":0})");
    EXPECT_EQ(*answer.get("status"), JSONValue("awaiting_user"));
    EXPECT_EQ(*answer.get("needs_user"), JSONValue(true));
    EXPECT_EQ(*answer.get("attachments"), JSONValue::array({"notes.txt"}));
    EXPECT_EQ(*answer.get("why_window"),
              JSONValue("It includes files from your computer, so Clipmoor asks before sending them. Without "
                        "attachments[].path, recordings or a screenshot, reports are sent directly."));
    // One draft was shown, and it is the one whose id the agent got. The id is what a later call
    // uses to learn the user's decision.
    ASSERT_EQ(f.presented.size(), 1u);
    EXPECT_EQ(f.presented[0], *answer.get("draft_id")->asString());

    // Asking for a screenshot is enough to need the user, even though the capture fails in this
    // fixture. The report is not refused for it: the draft opens without the picture and the
    // notice gives the reason.
    JSONValue picture = f.call(R"({"message":"see my window","screenshot":true,"wait_seconds":0})");
    EXPECT_EQ(*picture.get("status"), JSONValue("awaiting_user"));
    EXPECT_NE(picture.get("why_window")->asString()->find("a recording or a picture of your app"),
              std::string::npos);
    EXPECT_EQ(*picture.get("notice"),
              JSONValue("Couldn't capture Clipmoor's window: Open the Clipmoor window first."));

    f.mode = AgentFeedbackMode::ask;
    JSONValue asked = f.call(R"({"message":"plain text","wait_seconds":0})");
    EXPECT_EQ(*asked.get("status"), JSONValue("awaiting_user"));
    // The mode and not the content led to this window, so there is nothing about the report to
    // explain. The advice on how to avoid the window would be wrong here.
    EXPECT_FALSE(asked.get("why_window"));
    EXPECT_TRUE(f.service->requests().empty());

    // The user closes the window: a later call learns it.
    std::string id = *asked.get("draft_id")->asString();
    runOnMain(f.main, [&] { f.center->windowClosed(id); });
    // This call sets no wait_seconds and still returns, because the draft is already decided.
    EXPECT_EQ(*f.call(R"({"draft_id":")" + id + R"("})").get("status"), JSONValue("cancelled"));
}

// A call waiting for the user's review when the app quits: the quit waits for the server's calls
// and no window decides any more, so the wait ends at once instead of at its deadline.
TEST(FeedbackTool, AQuitEndsTheWaitForTheUser) {
    ToolFixture f;
    f.mode = AgentFeedbackMode::ask;
    std::optional<ToolError> outcome;
    // The call blocks until the user decides, so it needs its own thread. Its error must be caught
    // in there: an exception that leaves a thread's function ends the whole process.
    std::thread call([&] {
        try {
            f.call(R"({"message":"plain text","wait_seconds":300})");
        } catch (const ToolError& error) {
            outcome = error;
        }
    });
    // Wait until the draft has been presented, so that the quit comes while the call is pending
    // and not before it has begun. The list is read on the main executor, which also fills it.
    for (int i = 0; i < 500 && runOnMain(f.main, [&] { return f.presented.empty(); }); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    f.main.stopWaits();
    // Joining before the ASSERT matters twice. It makes outcome readable without a lock, and a
    // thread object destroyed while still joinable would end the process.
    call.join();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, "internal");
    EXPECT_NE(outcome->hint.find("shutting down"), std::string::npos) << outcome->hint;
}

TEST(FeedbackTool, BadArgumentsAreRefused) {
    ToolFixture f;
    std::filesystem::create_directory(f.folder / "dir");
    struct Case {
        const char* arguments;
        const char* code;
        const char* hint;
    };
    // The cases also fix the order of the checks. T1 does not exist in this library, yet with an
    // unknown include the answer is bad_request: the arguments are checked before the take is
    // looked up. The capital in Bug shows that kinds are matched by case, and the blank message
    // that white space does not count as text.
    for (const Case& c : std::vector<Case>{
             {R"({"kind":"Bug","message":"m"})", "bad_request",
              "kind must be one of bug, idea, question, praise."},
             {R"({"message":" \n "})", "bad_request",
              "message is required: what happened, what was expected, and the steps (tool names, take ids, "
              "error "
              "codes)."},
             {R"({"message":"m","attachments":[{}]})", "bad_request",
              "Each attachment needs a path or a take_id."},
             {R"({"message":"m","attachments":[{"path":"dir"}]})", "not_found",
              "No file at dir (folders: zip them first)."},
             {R"({"message":"m","attachments":[{"take_id":"T1","include":["movie"]}]})", "bad_request",
              "include takes raw, rendered, flow, render, events."},
             {R"({"message":"m","attachments":[{"take_id":"T1"}]})", "not_found",
              "No take T1 in the library. Use a take_id that end_take or import_video returned."},
             {R"({"draft_id":"fd_00000000"})", "not_found",
              "No feedback draft fd_00000000 in this Clipmoor session (drafts end when Clipmoor quits). Call "
              "send_feedback again without draft_id."},
             {R"({"message":7})", "bad_request", "message must be a string."},
         }) {
        SCOPED_TRACE(c.arguments);
        ToolError error = f.refusal(c.arguments);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.hint, c.hint);
    }
    // None of the refused calls may have reached the service.
    EXPECT_TRUE(f.service->requests().empty());
}

namespace {

// A take of the library with its movie, a movie export and a still, its render settings, its log and
// a flow that types a masked password; its app lies in the user's home (the fixture's folder).
std::string writeTake(ToolFixture& f) {
    // This is the same library folder the fixture gives to the tool, so the tool can find the take
    // by its id. The project's name becomes the slug demo-app, which the test below uses to find
    // the event log again.
    ProjectLibrary library(f.folder / "Library");
    FlowTarget target;
    // The path lies under the fixture's home and is written both to the event log and to the flow.
    // The test later counts these two places after redaction.
    target.appPath = (f.folder / "Projects" / "Demo.app").string();
    Project project = library.openProject("Demo App", target, f.clock.now());
    std::filesystem::path take = library.takeDirectory(project.slug, "T1");
    std::filesystem::create_directories(take / "exports");
    DocumentCoding::writeJSON(TakeLog("T1", project.slug, "t", "2026-01-01T00:00:00Z", "raw.mov", 1, target),
                              take / "events.json");
    std::ofstream(take / "raw.mov") << "movie";
    std::ofstream(take / "exports" / "old.mp4") << "old";
    // Dated one hour before the recording, so this export must lose against final.MP4. The capital
    // extension of the winner checks that case is ignored, and the still that it is not taken for
    // a movie although it is written last.
    std::filesystem::last_write_time(
        take / "exports" / "old.mp4",
        std::filesystem::last_write_time(take / "raw.mov") - std::chrono::hours(1));
    std::ofstream(take / "exports" / "final.MP4") << "export";
    std::ofstream(take / "exports" / "still.png") << "png";
    // Names the home of a user other than the fixture's, which has to be redacted by a different
    // rule: the home becomes ~, a foreign name becomes a placeholder.
    std::ofstream(take / "render.json") << R"({"music": {"file": "/home/alice/song.m4a"}})";
    Flow flow;
    flow.target = target;
    FlowStep typing;
    typing.action = FlowStep::Action::typeText;
    typing.text = "hunter2-x";
    typing.mask = true;
    FlowStep label;
    label.action = FlowStep::Action::typeText;
    label.text = "visible words";
    // The two steps differ in the mask. One text must vanish from the sent flow and the other must
    // survive, so dropping all typed text would fail the test too.
    flow.steps = {typing, label};
    std::ofstream(take / "flow.yaml") << yaml::emit(yaml::encode(flow));
    return "T1";
}

}  // namespace

// Fault: a masked password leaving in the flow, or a take's recording sent without the user.
TEST(FeedbackTool, TakePartsLeaveMaskedAndRecordingsWaitForTheUser) {
    ToolFixture f;
    writeTake(f);
    clipmoor::testing::TemporaryFolder scratch;
    // Called directly here to see which files are picked and how they are named, with the take's
    // id in front. Redacted copies go to the scratch folder, so the take itself is left alone.
    auto all = FeedbackCenter::takeAttachments(
        "T1", {TakePart::raw, TakePart::rendered, TakePart::flow, TakePart::render, TakePart::events},
        ProjectLibrary(f.folder / "Library"), scratch.path(), f.folder.path());
    ASSERT_TRUE(all);
    std::vector<std::string> names;
    for (const auto& attachment : *all)
        names.push_back(attachment.name);
    EXPECT_EQ(names, (std::vector<std::string>{"T1-raw.mov", "T1-final.MP4", "T1-flow.yaml", "T1-render.json",
                                               "T1-events.json"}));
    // An unknown take gives an empty result, which a caller can tell from a take that was found.
    EXPECT_FALSE(FeedbackCenter::takeAttachments("T9", {TakePart::raw}, ProjectLibrary(f.folder / "Library"),
                                                 scratch.path(), f.folder.path()));

    JSONValue direct = f.call(R"({"message":"flow issue","include_diagnostics":false,
        "attachments":[{"take_id":"T1","include":["flow","render","events"]}]})");
    EXPECT_EQ(*direct.get("status"), JSONValue("sent"));
    std::string sentBytes;
    // The service keeps the uploaded bytes by attachment and part number. Joining them lets the
    // checks below search everything that left in the attachments. The call leaves out
    // diagnostics, so the paths counted further down come from the take's documents.
    for (const auto& [attachment, parts] : f.service->report("fb_1").parts)
        for (const auto& [number, bytes] : parts)
            sentBytes += bytes;
    EXPECT_EQ(sentBytes.find("hunter2-x"), std::string::npos);
    EXPECT_NE(sentBytes.find("visible words"), std::string::npos);
    // The three bytes are the UTF-8 form of one bullet character, which replaces the masked text.
    // The step is still there, with its text hidden.
    EXPECT_NE(sentBytes.find("\xE2\x80\xA2"), std::string::npos);
    // Redacted like the diagnostics: the home as "~" in each document, another user's name gone.
    EXPECT_EQ(sentBytes.find(f.folder.path().string()), std::string::npos) << sentBytes;
    EXPECT_EQ(sentBytes.find("alice"), std::string::npos) << sentBytes;
    std::size_t homes = 0;
    // Moving on by one character after a match keeps find from returning the same place for ever.
    for (std::size_t at = 0; (at = sentBytes.find("~/Projects/Demo.app", at)) != std::string::npos; ++at)
        ++homes;
    EXPECT_EQ(homes, 2u) << "the flow and the event log";
    EXPECT_NE(sentBytes.find("/home/<user>/song.m4a"), std::string::npos);
    // The take's own documents stay as they were.
    EXPECT_NE(
        readFileContents(ProjectLibrary(f.folder / "Library").takeDirectory("demo-app", "T1") / "events.json")
            .find(f.folder.path().string()),
        std::string::npos);

    // The same take now needs the user, because the recording itself is asked for. Flow, render
    // settings and event log went out directly above.
    JSONValue movie = f.call(R"({"message":"movie issue","attachments":[{"take_id":"T1","include":["raw"]}],
        "wait_seconds":0})");
    EXPECT_EQ(*movie.get("status"), JSONValue("awaiting_user"));
    EXPECT_EQ(
        *movie.get("why_window"),
        JSONValue("It includes a recording or a picture of your app, so Clipmoor asks before sending it. "
                  "Without attachments[].path, recordings or a screenshot, reports are sent directly."));
}

// Fault: pruning deleting the files of a report still waiting to be sent, or leaving what a killed
// app half wrote in the outbox for good.
TEST(FeedbackCenter, PruningKeepsTheScratchOfQueuedReports) {
    ToolFixture f;
    std::filesystem::path root = f.folders.scratchRoot();
    for (const char* name : {"old", "queued", "fresh"}) {
        // The three folders are made at the same moment, so their names say nothing about their
        // age. What sets one apart is the job below, whose attachment lies in queued.
        std::filesystem::create_directories(root / name);
        std::ofstream(root / name / "Clipmoor window.png") << "png";
    }
    FeedbackJob job{randomUUID(), {}, std::nullopt, f.clock.now(), 0};
    job.report.message = "waiting";
    job.report.attachments.push_back(*FeedbackAttachment::make(root / "queued" / "Clipmoor window.png",
                                                               std::nullopt, AttachmentOrigin::screenshot));
    // The saved job is what protects its scratch folder: pruning has to read the outbox to learn
    // which files are still needed. Deleting them would leave a report that can no longer be sent
    // whole.
    FeedbackOutbox(f.folders.outbox()).save(job);
    // What a killed app left half written: a job and the sent log's new text.
    const std::filesystem::path halfJob = f.folders.outbox() / ".other.json.0123456789ab.part";
    const std::filesystem::path halfLog = f.folders.sentLog().parent_path() / ".sent.json.0123456789ab.part";
    // A stream creates the file but not its folder. The outbox folder must exist by now, or
    // nothing would be written and the check that the file is gone would pass without testing
    // anything.
    std::ofstream(halfJob) << "{";
    std::ofstream(halfLog) << "[";
    // The folders were made just now: 15 days on, two are old enough.
    f.center->pruneScratch(std::chrono::system_clock::now() + std::chrono::hours(24 * 15));
    EXPECT_FALSE(std::filesystem::exists(halfJob));
    EXPECT_FALSE(std::filesystem::exists(halfLog));
    // The real job must survive the clearing of half written files in its own folder.
    EXPECT_EQ(FeedbackOutbox(f.folders.outbox()).list().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(root / "old"));
    EXPECT_FALSE(std::filesystem::exists(root / "fresh"));
    EXPECT_TRUE(std::filesystem::exists(root / "queued"));
    f.center->pruneScratch(std::chrono::system_clock::now() + std::chrono::hours(24 * 13));
    EXPECT_TRUE(std::filesystem::exists(root / "queued"));
}

// Fault: Stop or closing the window leaving the report on the service and in the log, or Quit
// throwing a report away.
TEST(FeedbackCenter, StopAndCloseWithdrawButQuitKeeps) {
    struct Case {
        const char* name;
        // Runs on the main executor while the upload is held in the middle of a part, so the
        // decision falls after the report was created on the service and before it is complete.
        std::function<void(ToolFixture&, const std::shared_ptr<FeedbackDraft>&)> during;
        DraftPhase::Kind phase;
        bool entryKept;
        bool jobKept;
    };
    for (const Case& c : std::vector<Case>{
             {"stop", [](ToolFixture&f, const auto&d) { f.center->stopSending(*d); },
              DraftPhase::Kind::editing, false, false},
             {"close", [](ToolFixture&f, const auto&d) { f.center->windowClosed(d->id()); },
              DraftPhase::Kind::cancelled, false, false},
         }) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, so the report is fb_1 both times and nothing from the
        // first case is left in the log or the outbox.
        ToolFixture f;
        std::ofstream(f.folder / "a.log") << "0123456789";
        auto draft = runOnMain(f.main, [&] {
            auto d = f.center->newDraft();
            d->message = "the user's report";
            // Diagnostics are left out so that sending need not wait for them. The attached file
            // is needed: its upload brings the PUT on which the test stops the service, and
            // without one the wait for reached would never end.
            d->includeDiagnostics = false;
            f.center->addFiles({f.folder / "a.log"}, *d);
            f.center->open(d);
            return d;
        });
        // Two gates fix the order of events. reached tells the test that the upload is inside its
        // PUT, and decided holds the service's answer back until the test has stopped the upload
        // or closed the window.
        std::promise<void> reached;
        std::promise<void> decided;
        f.service->onRequest = [&](const FeedbackRequest& r) {
            if (r.method == "PUT") {
                f.service->onRequest = nullptr;
                reached.set_value();
                decided.get_future().wait();
            }
        };
        runOnMain(f.main, [&] { f.center->send(draft); });
        reached.get_future().wait();
        runOnMain(f.main, [&] { c.during(f, draft); });
        // Let the held request go on only now. The upload gets its answer after the decision and
        // must still withdraw the report instead of completing it.
        decided.set_value();
        // The withdrawal runs in the background after the gate opens. The log, the outbox and the
        // service are checked once the send task has ended, or after about 5 seconds.
        for (int i = 0; i < 500 && runOnMain(f.main, [&] { return draft->sendTask != nullptr; }); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(runOnMain(f.main, [&] { return draft->phase.kind; }), c.phase);
        EXPECT_EQ(f.sentLog->entries().empty(), !c.entryKept);
        EXPECT_EQ(FeedbackOutbox(f.folders.outbox()).list().empty(), !c.jobKept);
        // Clearing the local records is not enough: the service had already created the report, so
        // it must have been told to cancel it.
        EXPECT_TRUE(f.service->report("fb_1").cancelled);
    }

    // Quit during an upload: the job and its ticket stay, the entry says queued.
    ToolFixture f;
    std::ofstream(f.folder / "a.log") << "0123456789";
    auto draft = runOnMain(f.main, [&] {
        auto d = f.center->newDraft();
        d->message = "sent as the app quits";
        d->includeDiagnostics = false;
        f.center->addFiles({f.folder / "a.log"}, *d);
        return d;
    });
    std::promise<void> reached;
    std::promise<void> quit;
    f.service->onRequest = [&](const FeedbackRequest& r) {
        if (r.method == "PUT") {
            f.service->onRequest = nullptr;
            reached.set_value();
            quit.get_future().wait();
        }
    };
    runOnMain(f.main, [&] { f.center->send(draft); });
    reached.get_future().wait();
    // shutdown() needs its own thread, because the upload is still held by the gate that this
    // thread opens. If shutdown() waited here for that upload, neither could go on.
    std::thread quitting([&] { f.center->shutdown(); });
    // shutdown() has asked the workers to stop before the part's answer arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    quit.set_value();
    quitting.join();
    auto jobs = FeedbackOutbox(f.folders.outbox()).list();
    ASSERT_EQ(jobs.size(), 1u);
    // The ticket is what links the job to the report already created on the service. It is kept
    // together with the job, and the report is not cancelled, so the quit counts as an
    // interruption and not as a withdrawal.
    EXPECT_TRUE(jobs[0].ticket);
    EXPECT_EQ(f.sentLog->entries().at(0).status, SentStatus::queued);
    EXPECT_FALSE(f.service->report("fb_1").cancelled);
}

namespace {

// A crash report of the app as the crash helper writes it (a JSON header line, then the body), which
// names the user's home and another user's folder, modified `age` before the clock's time.
std::filesystem::path writeCrashReport(ToolFixture& f, const std::string& name, std::chrono::hours age) {
    const std::filesystem::path file = f.folder / "crashes" / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file)
        << R"({"app_name":"Clipmoor","bundleID":"app.clipmoor"})"
        << "\n"
        << R"({"procPath":")" << (f.folder / "Apps" / "Clipmoor").string()
        << R"(","exception":{"type":"EXC_CRASH","signal":"SIGSEGV"},"note":"/home/bob/core"})";
    // The file's time is set by the test clock and not by the real one, since the center judges
    // age by that clock. It is set after the statement that writes the file, because writing would
    // change the time again.
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(f.clock.now() - age));
    return file;
}

}  // namespace

// Faults: a missing crash folder attaching nothing silently or dropping the draft's files, more than
// the newest five reports, an older or foreign report attached, a copy that names the user, and the
// original reports changed.
TEST(FeedbackCenter, CrashReportsAttachTheNewestFiveAsRedactedCopies) {
    ToolFixture f;
    std::ofstream(f.folder / "a.log") << "log";
    auto draft = runOnMain(f.main, [&] {
        auto d = f.center->newDraft();
        // A file of the user's own is attached first, to show that looking for crash reports
        // neither drops it nor moves it. The crash folder does not exist yet at this point.
        f.center->addFiles({f.folder / "a.log"}, *d);
        f.center->attachCrashReports(*d);
        return d;
    });
    EXPECT_EQ(draft->notice, std::optional<std::string>("No Clipmoor crash reports in the last 30 days."));
    ASSERT_EQ(draft->attachments.size(), 1u);
    EXPECT_EQ(draft->attachments[0].name, "a.log");

    std::vector<std::filesystem::path> reports;
    // A higher number means a newer file: number 7 is 24 hours old and number 1 is 168 hours old.
    // With a limit of five, numbers 7 to 3 are attached and 2 and 1 are left out.
    for (int day = 1; day <= 7; ++day)
        reports.push_back(writeCrashReport(f, "Clipmoor-2026-0" + std::to_string(day) + ".ips",
                                           std::chrono::hours(24 * (8 - day))));
    // One day past the 30 days that the notice speaks of.
    writeCrashReport(f, "Clipmoor-2025-old.ips", std::chrono::hours(24 * 31));
    // The newest file of all, so age cannot keep it out. Its content names Clipmoor like the
    // others, which shows that the file's name decides.
    writeCrashReport(f, "Other-2026-01.ips", std::chrono::hours(1));
    // Taken from number 7, which is among the attached reports, so the comparison at the end would
    // notice if redaction had been done in place.
    const std::string original = readFileContents(reports.back());

    runOnMain(f.main, [&] {
        // Clear the notice of the first try, so that the check below shows whether the second one
        // sets it again.
        draft->set(&FeedbackDraft::notice, std::optional<std::string>());
        f.center->attachCrashReports(*draft);
    });
    EXPECT_EQ(draft->notice, std::nullopt);
    std::vector<std::string> names;
    for (const FeedbackAttachment& attachment : draft->attachments)
        names.push_back(attachment.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.log", "Clipmoor-2026-07.ips", "Clipmoor-2026-06.ips",
                                               "Clipmoor-2026-05.ips", "Clipmoor-2026-04.ips",
                                               "Clipmoor-2026-03.ips"}));
    // Starts at 1 because entry 0 is the user's own a.log, which is attached as it is and not
    // copied to crash-reports.
    for (std::size_t i = 1; i < draft->attachments.size(); ++i) {
        const FeedbackAttachment& copy = draft->attachments[i];
        EXPECT_EQ(copy.url.parent_path(), draft->scratch() / "crash-reports");
        const std::string text = readFileContents(copy.url);
        EXPECT_EQ(text.find(f.folder.path().string()), std::string::npos) << text;
        EXPECT_NE(text.find("~/Apps/Clipmoor"), std::string::npos) << text;
        EXPECT_NE(text.find("/home/<user>/core"), std::string::npos) << text;
    }
    EXPECT_EQ(readFileContents(reports.back()), original);
}

// Faults: a doctor that throws losing the whole payload, its values or the crash summaries naming the
// user, and more than five summaries.
TEST(FeedbackCenter, ReportDiagnosticsCarryTheDoctorOrItsFailureRedacted) {
    ToolFixture f;
    // Six reports, one more than the summaries may hold. Number 6 is 24 hours old and number 1 is
    // 144 hours old, so the list runs from 6 down to 2.
    for (int day = 1; day <= 6; ++day)
        writeCrashReport(f, "Clipmoor-2026-0" + std::to_string(day) + ".ips",
                         std::chrono::hours(24 * (7 - day)));
    const auto log = [&] { return std::vector<std::string>{"opened " + (f.folder / "take").string()}; };
    const auto folder = f.folder / "crashes";

    // The doctor's failure must cost just its own part. A fixed text takes its place, without the
    // words of the exception, while the log and the crash summaries are still collected.
    const JSONValue failed =
        collectReportDiagnostics([]() -> JSONValue { throw std::runtime_error("timed out"); }, log, folder,
                                 f.folder.path(), f.clock.now());
    EXPECT_EQ(*failed.get("doctor"), JSONValue::object({{"error", "doctor did not finish"}}));
    EXPECT_EQ(*failed.get("recent_log"), JSONValue(JSONValue::Array{JSONValue("opened ~/take")}));
    const JSONValue::Array& crashes = *failed.get("crash_reports")->asArray();
    ASSERT_EQ(crashes.size(), 5u);
    EXPECT_EQ(*crashes.front().get("file"), JSONValue("Clipmoor-2026-06.ips"));
    EXPECT_EQ(*crashes.back().get("file"), JSONValue("Clipmoor-2026-02.ips"));
    // Searches the whole payload as text, so a path in a field that has no check of its own is
    // found too.
    EXPECT_EQ(failed.jsonString().find(f.folder.path().string()), std::string::npos) << failed.jsonString();

    const JSONValue doctor = collectReportDiagnostics(
        [&] {
            // When the doctor succeeds its values are redacted as well: a path under the home
            // comes back with ~ in front.
            return JSONValue::object({{"library", (f.folder / "Videos").string()}});
        },
        log, folder, f.folder.path(), f.clock.now());
    EXPECT_EQ(*doctor.get("doctor"), JSONValue::object({{"library", "~/Videos"}}));
}
