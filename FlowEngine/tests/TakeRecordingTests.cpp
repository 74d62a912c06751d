/*
 * These tests run takes over a fake app and a scripted recorder, then read back the events.json
 * and flow.yaml that end_take leaves. They cover what goes into the documents, which calls are
 * refused, what happens when the recorder fails or a document cannot be written, and how masked
 * text is kept. Times come from the manual clock, so durations can be compared exactly. The
 * recorder is queued before start_take, because its start time becomes the zero point of the take.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "DemoCore/documents/AtomicFile.h"
#include "TakeFixture.h"
#include "TestSupport/GermanLocale.h"

namespace clipmoor::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(TakeTest, ATakeLeavesItsLogAndFlowAndAnswersWithItsJudgement) {
    countingApp(*driver);
    // No screen is passed, because countingApp has already put one up and given the driver its
    // reaction to taps.
    prepareApp(std::nullopt);
    auto recorder = nextRecorder();
    const JSONValue started = call("start_take", args(R"({"title": "Adding items"})"));
    const std::string takeId = text(started, "take_id");
    EXPECT_EQ(text(started, "recording"), takeFolder(takeId).string());
    ASSERT_EQ(recorder->movies, std::vector<std::filesystem::path>{takeFolder(takeId) / "raw.mov"});

    call("tap", args(R"({"label": "Add", "caption": "Add an item"})"));
    // The second step keeps the studio's spacing of 2.5 s.
    call("tap", args(R"({"label": "Add", "caption": "Add another"})"));
    const JSONValue ended = call("end_take");
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_EQ(ended.get("clean")->boolValue(), false);
    // Steps are numbered from one, and their times count from the start of the take. From 0.1 s to
    // 2.7 s is enough for the spacing of 2.5 s.
    EXPECT_EQ(ended.get("steps")->jsonString(),
              R"j(["1. Add an item (tap, 0.1 s)","2. Add another (tap, 2.7 s)"])j");
    EXPECT_EQ(text(ended, "next"),
              "Fix the issues and record again: launch_app(fresh: true), start_take, steps, end_take.");
    EXPECT_EQ(ended.get("files")->get("events")->stringValue(),
              (takeFolder(takeId) / "events.json").string());

    const TakeLog log =
        DocumentCoding::readTakeLog(takeFolder(takeId) / "events.json", DocumentCoding::eventsMigrations());
    EXPECT_EQ(log.title, "Adding items");
    // Zero is the recorder's own start time, which ties the step times to the video.
    EXPECT_EQ(log.t0HostNs, recorder->startTime);
    ASSERT_EQ(log.steps.size(), 2u);
    EXPECT_TRUE(log.steps[0].screenChanged);
    EXPECT_FALSE(log.replayOf);
    EXPECT_FALSE(log.pointer) << "the recorder tracked no pointer";
    // The test does not fix which issues were found, only that a take is clean exactly when it has
    // none.
    EXPECT_EQ(log.clean, log.issues.empty());
    // The answer rounds milliseconds to tenths of a second: 3249 ms becomes 32.49, then 32, then
    // 3.2 s.
    EXPECT_DOUBLE_EQ(*ended.get("raw_duration_s")->numberValue(), std::round(log.durationMs / 100.0) / 10.0);

    const Flow flow = DocumentCoding::readFlow(takeFolder(takeId) / "flow.yaml");
    EXPECT_EQ(flow.title, "Adding items");
    EXPECT_EQ(flow.sourceTake, takeId);
    ASSERT_EQ(flow.steps.size(), 2u);
    EXPECT_EQ(flow.steps[1].label, "Add");
    EXPECT_EQ(flow.steps[1].caption(), "Add another");
    // After end_take the status shows a JSON null in place of the take.
    EXPECT_EQ(studio->status().get("take")->jsonString(), "null");
}

TEST_F(TakeTest, TheRecorderSummaryBecomesIssuesPointerSamplesAndTheDisplay) {
    ScreenState screen = signInScreen();
    // The size is set here because the display check at the end expects it in the log.
    screen.size = Size{1280, 720};
    prepareApp(screen);
    struct Case {
        const char* name;
        RecordingSummary summary;
        std::optional<ToolError> stopFailure;
        std::vector<TakeIssue> recorded;  // issues already noted during the take
        // The messages expected under the code "recorder". An error in the summary gets "(the
        // video is cut short)" added, and is not listed twice when the same message was noted
        // during the take. A failure to stop is listed in its own words.
        std::vector<std::string> recorderIssues;
    } cases[] = {
        {"cut short",
         {.error = "The simulator stopped recording"},
         {},
         {},
         {"The simulator stopped recording (the video is cut short)"}},
        {"noted already",
         {.error = "Lost"},
         {},
         {{"recorder", "Lost (the video is cut short)", std::nullopt}},
         {"Lost (the video is cut short)"}},
        {"stop failed",
         {},
         ToolError("recorder_failed", "recordVideo did not stop"),
         {},
         {"recordVideo did not stop"}},
        {"fine", {.frames = 30, .scale = 2.0, .droppedFrames = 3}, {}, {}, {}},
    };
    // The cases share one session, and each records its own take with a fresh recorder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = nextRecorder();
        const std::uint64_t t0 = recorder->startTime;
        call("start_take", args(R"({"title": "T"})"));
        // Possible only now, since the builder belongs to the running take.
        StudioTestAccess::builder(*studio)->issues = c.recorded;
        // end_take sleeps one second before it reads the end.
        const std::uint64_t end = static_cast<std::uint64_t>((clock.monotonic() + 1s).count());
        recorder->summary = c.summary;
        // Set after the summary is copied, which would otherwise overwrite it. Times are in
        // nanoseconds: the samples lie 50 ms before the start, at the start, at the end and 1 ms
        // after the end.
        recorder->summary.pointer = std::vector<HostPointerSample>{
            {t0 - 50'000'000, {1, 1}}, {t0, {2, 2}}, {end, {3, 3}}, {end + 1'000'000, {4, 4}}};
        recorder->stopFailure = c.stopFailure;
        const std::string takeId = text(call("end_take"), "take_id");
        const TakeLog log = DocumentCoding::readTakeLog(takeFolder(takeId) / "events.json",
                                                        DocumentCoding::eventsMigrations());
        std::vector<std::string> recorderIssues;
        // The log may hold issues of other kinds, so only the recorder's are compared.
        for (const TakeIssue& issue : log.issues) {
            if (issue.code == "recorder")
                recorderIssues.push_back(issue.message);
        }
        EXPECT_EQ(recorderIssues, c.recorderIssues);
        // The length is the one second that end_take sleeps, even when the recorder fails to stop.
        EXPECT_DOUBLE_EQ(log.durationMs, 1000.0);
        // The recorder had samples in this case too, but a failed stop yields no summary to take
        // them from.
        if (c.stopFailure) {
            EXPECT_FALSE(log.pointer);
        } else {
            ASSERT_TRUE(log.pointer);
            // Before t0 and after the end are dropped; t0 and the end itself stay.
            EXPECT_EQ(*log.pointer, (std::vector<PointerSample>{{0, {2, 2}}, {1000, {3, 3}}}));
        }
        // Only the last case has dropped frames, and its line must be the newest in the log.
        if (c.summary.droppedFrames) {
            // The app's log tells what the documents do not.
            EXPECT_EQ(logged.back(), "Take " + takeId + " ended after 1.0 s, 30 frames, dropped 3 frames.");
        }
        if (c.summary.scale) {
            // The recorder's scale and the screen in points; the movie is not opened.
            EXPECT_EQ(log.display, (TakeDisplay{2, Size{1280, 720}, std::nullopt}));
        } else {
            EXPECT_FALSE(log.display) << "no recorder scale and no movie to measure";
        }
    }
}

TEST(StepLine, NumbersCaptionsActionsAndFailuresInAnyLocale) {
    GermanLocale german;
    // A new step counts as failed until `ok` is set, hence "failed" in the first line. Index 4 is
    // printed as 5, a missing caption as "-", and 4210 ms as 4.2 s, with a point even where the
    // locale writes a comma.
    TakeStep step;
    step.index = 4;
    step.tMs = 4210;
    step.action = FlowStep::Action::tap;
    EXPECT_EQ(Studio::stepLine(step), "5. - (tap, 4.2 s, failed)");
    step.ok = true;
    step.caption = "Open the settings";
    step.action = FlowStep::Action::typeText;
    EXPECT_EQ(Studio::stepLine(step), "5. Open the settings (type_text, 4.2 s)");
}

TEST_F(TakeTest, RefusalsLeaveTheRunningTakeAlone) {
    prepareApp(signInScreen());
    // Checked while no take is running; the refusals after start_take need one.
    EXPECT_EQ(failure("end_take").code, "no_take");
    EXPECT_EQ(failure("start_take").hint, "`title` is required.");
    EXPECT_EQ(failure("start_take", args(R"({"title": ""})")).code, "bad_request");
    auto recorder = nextRecorder();
    call("start_take", args(R"({"title": " "})"));  // one space is a title
    EXPECT_EQ(failure("start_take", args(R"({"title": "Again"})")).hint,
              "A take is already recording; end_take first.");
    EXPECT_EQ(failure("launch_app").hint, "End the take before relaunching the app.");
    EXPECT_EQ(failure("prepare_ios").hint, "End the take before preparing another app.");
    // A session id that does not match is refused before the recorder is touched, so the take goes
    // on.
    EXPECT_EQ(failure("end_take", args(R"({"session_id": "ios-7"})")).code, "not_prepared");
    EXPECT_TRUE(StudioTestAccess::hasTake(*studio));
    EXPECT_EQ(recorder->stops, 0);
    EXPECT_TRUE(provider->iosPreparations.size() == 1) << "the refused prepare asked for no app";
    // The id of the session that prepareApp made; with it the same call ends the take.
    call("end_take", args(R"({"session_id": "ios-1"})"));
    EXPECT_EQ(recorder->stops, 1);
}

TEST_F(TakeTest, ARecorderThatCannotStartLeavesNoTake) {
    prepareApp(signInScreen());
    auto recorder = nextRecorder();
    // Has to be set before start_take, which is the call that starts the recorder.
    recorder->startFailure = ToolError("recorder_failed", "recordVideo did not start");
    EXPECT_EQ(failure("start_take", args(R"({"title": "T"})")).code, "recorder_failed");
    EXPECT_FALSE(StudioTestAccess::hasTake(*studio));
    EXPECT_EQ(recorder->stops, 0) << "a recorder that never started is dropped, not stopped";
}

// A log that cannot be written is kept: the next end_take writes it, and nothing of the take is lost.
TEST_F(TakeTest, ALogThatCouldNotBeWrittenIsWrittenByTheNextEndTake) {
    countingApp(*driver);
    prepareApp(std::nullopt);
    nextRecorder();
    const std::string takeId = text(call("start_take", args(R"({"title": "T"})")), "take_id");
    call("tap", args(R"({"label": "Add", "caption": "Add an item"})"));
    // The take's folder is gone and a file stands in its way.
    std::filesystem::remove_all(takeFolder(takeId));
    // With a plain file at the folder's path, neither the folder nor a document below it can be
    // created.
    writeFileAtomically(takeFolder(takeId), "in the way");
    // The code comes from the failed write and is left open here; it must only differ from
    // "no_take", which would mean that the take was forgotten.
    EXPECT_NE(failure("end_take").code, "no_take");
    // The recording is over, so no take is running, although its log still waits to be written.
    EXPECT_FALSE(StudioTestAccess::hasTake(*studio));
    // Still in the way: the same take is refused again, and a new take waits for it.
    EXPECT_NE(failure("end_take").code, "no_take");
    // The refusal is about the waiting log and not about a running take, so its code must not be
    // "take_running".
    EXPECT_NE(failure("start_take", args(R"({"title": "Next"})")).code, "take_running");
    EXPECT_FALSE(StudioTestAccess::hasTake(*studio));

    std::filesystem::remove(takeFolder(takeId));
    // With the way clear, end_take creates the folder again and writes the log it kept, under the
    // old take id and with its step.
    const JSONValue ended = call("end_take");
    EXPECT_EQ(text(ended, "take_id"), takeId);
    const TakeLog log =
        DocumentCoding::readTakeLog(takeFolder(takeId) / "events.json", DocumentCoding::eventsMigrations());
    ASSERT_EQ(log.steps.size(), 1u);
    EXPECT_EQ(DocumentCoding::readFlow(takeFolder(takeId) / "flow.yaml").steps.size(), 1u);
    // Once written, the log is no longer held, so there is nothing left to end.
    EXPECT_EQ(failure("end_take").code, "no_take");
}

TEST_F(TakeTest, ALogStillUnwrittenAtShutDownIsWrittenThen) {
    prepareApp(signInScreen());
    nextRecorder();
    const std::string takeId = text(call("start_take", args(R"({"title": "T"})")), "take_id");
    std::filesystem::remove_all(takeFolder(takeId));
    writeFileAtomically(takeFolder(takeId), "in the way");
    // This failure is what leaves a log waiting; without it shutdown would have nothing to write.
    EXPECT_NE(failure("end_take").code, "no_take");
    std::filesystem::remove(takeFolder(takeId));
    // Shutdown does here what the next end_take would have done, down to creating the missing
    // folder again.
    studio->shutdown();
    EXPECT_TRUE(std::filesystem::exists(takeFolder(takeId) / "events.json"));
    EXPECT_TRUE(std::filesystem::exists(takeFolder(takeId) / "flow.yaml"));
}

TEST_F(TakeTest, AMaskedTextStaysOutOfAnswersAndLogsAndItsFlowIsPrivate) {
    ScreenState field = screenOf({element("TextField", "Password", Rect(20, 200, 360, 44))}, "Sign in");
    // The field has the focus and the keyboard is up, because the type_text call below names no
    // field.
    field.elements[0].focused = true;
    field.keyboard = true;
    prepareApp(field);
    driver->onInput = [](FakeDriver& d, const std::string& input) {
        if (input.starts_with("type")) {
            // The fake app shows the typed text in plain form, so it can reach an answer or the
            // log through the screen as well as through the call's arguments. Masking has to cover
            // both ways.
            ScreenState typed =
                screenOf({element("TextField", "Password", Rect(20, 200, 360, 44), std::nullopt, "hunter22")},
                         "Sign in");
            typed.elements[0].focused = true;
            d.show(typed);
        }
    };
    nextRecorder();
    const std::string takeId = text(call("start_take", args(R"({"title": "T"})")), "take_id");
    const JSONValue typed =
        call("type_text", args(R"({"text": "hunter22", "mask": true, "caption": "Sign in"})"));
    // The whole answer is searched as text, so no member can be overlooked.
    EXPECT_EQ(typed.jsonString().find("hunter22"), std::string::npos) << typed.jsonString();
    const JSONValue ended = call("end_take");
    EXPECT_EQ(ended.jsonString().find("hunter22"), std::string::npos);
    // The raw file is searched and not the parsed log, for the same reason.
    EXPECT_EQ(readFileContents(takeFolder(takeId) / "events.json").find("hunter22"), std::string::npos);

    // The flow keeps the text for replays, readable by its owner only.
    const std::filesystem::path flowFile = takeFolder(takeId) / "flow.yaml";
    // A replay has to type the real text, so the flow is the one document that keeps it.
    EXPECT_EQ(DocumentCoding::readFlow(flowFile).steps.at(0).text, "hunter22");
    struct stat info {};
    ASSERT_EQ(::stat(flowFile.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets the owner read and write, and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const JSONValue saved =
        call("save_flow", JSONValue::object({{"take_id", JSONValue(takeId)}, {"name", JSONValue("login")}}));
    // save_flow writes a file of its own, so the permissions have to be right there as well.
    ASSERT_EQ(::stat(text(saved, "path").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace clipmoor::testing
