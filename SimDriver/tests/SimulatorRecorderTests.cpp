// The simulator recorder against the fake simctl, whose recordVideo films with ffmpeg in real time.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "DemoCore/process/Shell.h"
#include "DemoCore/time/Clock.h"
#include "FakeTools.h"
#include "SimDriver/SimulatorRecorder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::FakeTools;

// Runs SimulatorRecorder against a fake xcrun whose behaviour is set by the mode word in the
// scenario: a good take, a split or missing marker, a failure, or a tool that ignores the
// interrupt. A take is start, which returns the time stamp of the marker, followed by stop, which
// interrupts the tool and returns a summary. Real processes and real time are used, so the tests
// sleep, set their own limits and search the process table for leftovers. probe reads the finished
// movie back.
JSONValue scenario(const std::string& mode) {
    return JSONValue::parse(R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-18-2": [
        {"udid": "REC-1", "name": "clipmoor-take", "state": "Booted", "deviceTypeIdentifier": "t"}]},
        "record": {"mode": ")" +
                            mode + R"(", "size": [120, 240]}})");
}

// Catches ToolError alone. If nothing is thrown, the test is marked as failed but goes on with an
// empty error.
ToolError errorOfSimulatorRecorder(const std::function<void()>& work) {
    try {
        work();
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a ToolError";
    return ToolError();
}

// Format, codec and duration of a movie, as ffprobe reads them.
struct Probe {
    std::string format, codec;
    double duration = 0;
};

// Gives nullopt when ffprobe is not found or rejects the movie. The take test asserts on the
// result, so it needs ffprobe on the machine.
std::optional<Probe> probe(const fs::path& movie) {
    const auto ffprobe = Shell::find("ffprobe", {});
    if (!ffprobe)
        return std::nullopt;
    const auto result =
        Shell::run(*ffprobe, {"-v", "error", "-show_entries", "format=format_name,duration:stream=codec_name",
                              "-of", "json", movie.string()});
    if (!result.succeeded())
        return std::nullopt;
    const JSONValue json = JSONValue::parse(result.stdout);
    Probe out;
    out.format = json.get("format")->get("format_name")->stringValue().value_or("");
    // ffprobe writes the duration as a JSON string, so it has to be converted to a number.
    out.duration = std::stod(json.get("format")->get("duration")->stringValue().value_or("0"));
    out.codec = (*json.get("streams")->asArray())[0].get("codec_name")->stringValue().value_or("");
    return out;
}

// pgrep -f searches whole command lines and succeeds when one matches. The fake's own folder is
// part of both patterns, so recorders of other tests do not count. The tool and its ffmpeg are
// looked for separately, since one may outlive the other.
bool fakeRecorderRuns(const FakeTools& fake) {
    return Shell::run("/usr/bin/pgrep", {"-f", "recordVideo --codec=h264 --force " + fake.bin().string()})
               .succeeded() ||
           Shell::run("/usr/bin/pgrep", {"-f", "ffmpeg.*" + fake.bin().string()}).succeeded();
}

// The tool is reaped at once; its ffmpeg, killed with it, may take the system a moment to clear away.
bool fakeRecorderEnds(const FakeTools& fake) {
    // At most 100 rounds with 20 ms of sleep, so about 2 s plus the time pgrep takes.
    for (int i = 0; i < 100; ++i) {
        if (!fakeRecorderRuns(fake))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

SimulatorRecorder::Limits shortLimits() {
    SimulatorRecorder::Limits limits;
    // Wide enough for a loaded machine that starts the fake slowly. Tests that wait until a limit
    // runs out lower it themselves.
    limits.start = 15;
    limits.stop = 15;
    limits.killGrace = 0.3;
    limits.poll = 0.02;
    return limits;
}

TEST(SimulatorRecorder, FilmsTheTakeAndTimesItFromTheMarker) {
    // The marker comes whole in the first mode and in parts in the split ones, so the recorder has
    // to find it across several reads.
    for (const char* mode : {"ok", "split", "split_utf8"}) {
        FakeTools fake(scenario(mode));
        const fs::path movie = fake / "raw.mov";
        std::ofstream(movie) << "an older take";  // overwritten
        SimulatorRecorder recorder("REC-1", (fake / "xcrun").string(), shortLimits());
        const std::uint64_t before = SystemClock().stamp();
        const std::uint64_t t0 = recorder.start(movie);
        const std::uint64_t after = SystemClock().stamp();
        // The stamp must fall within the call to start, so it cannot date from before the tool was
        // launched.
        EXPECT_GT(t0, before) << mode;
        EXPECT_LE(t0, after) << mode;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // Measured before stop, so the time the tool takes to finish its file does not count as
        // filmed. The 1.0 s added below leaves room for film from before the marker and up to the
        // interrupt.
        const double filmed = Clock::seconds(t0, SystemClock().stamp());
        EXPECT_EQ(recorder.stop(), RecordingSummary{}) << mode;

        const auto probed = probe(movie);
        ASSERT_TRUE(probed) << mode;
        EXPECT_EQ(probed->codec, "h264");
        // The stand-in films in real time, so a loaded machine may give it fewer frames than the take
        // lasted. It films from before its marker (0.4 s when the marker comes in parts) until the
        // interrupt reaches it, and no longer.
        EXPECT_GT(probed->duration, 0.0) << mode;
        EXPECT_LE(probed->duration, filmed + 1.0) << mode;
        // The argv and exactly one interrupt per take.
        EXPECT_EQ(
            fake.commands("xcrun"),
            std::vector<std::string>{"simctl io REC-1 recordVideo --codec=h264 --force " + movie.string()});
        EXPECT_EQ(fake.commands("signal"), std::vector<std::string>{"SIGINT recordVideo REC-1"});
        // Stopped twice: nothing more happens.
        EXPECT_EQ(recorder.stop(), RecordingSummary{});
        EXPECT_EQ(fake.commands("signal").size(), 1u);
    }
}

TEST(SimulatorRecorder, AStopBeforeAnyStartIsEmpty) {
    // Nothing is started, so it does not matter that the path does not exist.
    SimulatorRecorder recorder("REC-1", "/nonexistent/xcrun");
    EXPECT_EQ(recorder.stop(), RecordingSummary{});
}

TEST(SimulatorRecorder, AToolThatCannotStartThrowsItsLaunchError) {
    SimulatorRecorder recorder("REC-1", "/nonexistent/xcrun");
    // The launch error passes through with its own code, command_failed; recorder_failed is for a
    // tool that did run.
    EXPECT_EQ(errorOfSimulatorRecorder([&] { recorder.start("/tmp/never.mov"); }).code, "command_failed");
    // A failed start leaves the recorder idle, with nothing to stop.
    EXPECT_EQ(recorder.stop(), RecordingSummary{});
}

TEST(SimulatorRecorder, NoMarkerFailsTheStartWithTheToolsLastWords) {
    FakeTools fake(scenario("no_marker"));
    auto limits = shortLimits();
    // This limit is waited out in full, as the tool runs on without a marker. It must still leave
    // the tool time to print the line expected in the hint.
    limits.start = 6;
    SimulatorRecorder recorder("REC-1", (fake / "xcrun").string(), limits);
    const ToolError error = errorOfSimulatorRecorder([&] { recorder.start(fake / "raw.mov"); });
    EXPECT_EQ(error.code, "recorder_failed");
    EXPECT_EQ(error.hint, "simctl recordVideo did not start: Waiting for the display...\n");
    EXPECT_TRUE(fakeRecorderEnds(fake));  // ended and reaped, ffmpeg too
    EXPECT_EQ(recorder.stop(), RecordingSummary{});
}

TEST(SimulatorRecorder, AToolThatEndsBeforeTheMarkerFailsAtOnce) {
    FakeTools fake(scenario("fail_early"));
    SimulatorRecorder recorder("REC-1", (fake / "xcrun").string(), SimulatorRecorder::Limits{});
    const auto began = std::chrono::steady_clock::now();
    const ToolError error = errorOfSimulatorRecorder([&] { recorder.start(fake / "raw.mov"); });
    // The exit of the tool must end the wait, without the start limit running out.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_EQ(error.code, "recorder_failed");
    EXPECT_EQ(error.hint,
              "simctl recordVideo did not start: Error: recording could not start: the simulator "
              "display is unavailable\n");
}

TEST(SimulatorRecorder, AFailedToolBecomesTheSummarysError) {
    FakeTools fake(scenario("fail"));
    SimulatorRecorder recorder("REC-1", (fake / "xcrun").string(), shortLimits());
    // In this mode the marker comes before the failure, so start succeeds and the error appears at
    // stop.
    recorder.start(fake / "raw.mov");
    const RecordingSummary summary = recorder.stop();
    // A tool that fails by itself is reported in the summary; stop does not throw.
    ASSERT_TRUE(summary.error);
    // The lines of the tool's output are joined by spaces, so the marker line stands in front of
    // the error.
    EXPECT_EQ(*summary.error,
              "simctl recordVideo failed with exit status 1: Recording started Error: the video could not be "
              "written: the encoder failed");
    EXPECT_FALSE(fs::exists(fake / "raw.mov"));
}

TEST(SimulatorRecorder, AToolThatIgnoresTheInterruptIsKilledAndReaped) {
    FakeTools fake(scenario("ignore_sigint"));
    auto limits = shortLimits();
    // Lowered to 1 s because the whole limit is waited out before the tool is killed. The hint
    // below repeats this number.
    limits.stop = 1;
    SimulatorRecorder recorder("REC-1", (fake / "xcrun").string(), limits);
    recorder.start(fake / "raw.mov");
    // Unlike a tool that fails by itself, one that has to be killed makes stop throw. The recorder
    // is idle afterwards, so the second stop returns an empty summary.
    const ToolError error = errorOfSimulatorRecorder([&] { recorder.stop(); });
    EXPECT_EQ(error.code, "recorder_failed");
    EXPECT_EQ(error.hint, "simctl recordVideo did not stop within 1 s; the video may be cut.");
    EXPECT_TRUE(fakeRecorderEnds(fake));
    EXPECT_EQ(recorder.stop(), RecordingSummary{});
}

TEST(SimulatorRecorder, DroppingARunningRecorderEndsTheTool) {
    FakeTools fake(scenario("ok"));
    {
        // No stop is called here: the end of this scope runs the destructor, which has to end the
        // tool and its ffmpeg by itself.
        SimulatorRecorder recorder("REC-1", (fake / "xcrun").string(), shortLimits());
        recorder.start(fake / "raw.mov");
    }
    EXPECT_TRUE(fakeRecorderEnds(fake));
}

}  // namespace
}  // namespace clipmoor
