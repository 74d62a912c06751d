// clipmoor-render on a Mac take with a recording: its raw frames make a movie of the plan's frame
// count, its grabs are PNG files of the output size; wrong calls and unsafe takes are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/Shell.h"
#include "MediaIO/Stills.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

// The Mac take of the plan fixtures with a 10 s recording of its window (1280 × 800 points at 1 px each).
std::filesystem::path takeWithRecording(const std::filesystem::path& folder) {
    // The copy goes into a temporary folder, so a test may rewrite the take's events.json without
    // touching the fixture.
    const auto take = folder / "take";
    std::filesystem::copy(
        std::filesystem::path(CLIPMOOR_SOURCE_DIR) / "RenderCore/tests/fixtures/mac-pointer", take);
    const auto movie =
        testing::madeOnce("window10s.mov", {"-f", "lavfi", "-i", "testsrc2=s=640x400:r=10:d=10", "-c:v",
                                            "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
    // raw.mov is the name the take's events.json gives its recording; under another name the tools
    // would not find the movie.
    std::filesystem::copy_file(movie, take / "raw.mov");
    return take;
}

// Asks the plan tool, a separate program, how many frames the same take and output should have, so
// the render tool's output is held against a number it did not compute itself. The video size
// passed must match the 640 × 400 recording made above.
std::int64_t planFrameCount(const std::filesystem::path& take, const std::string& output) {
    const auto result = Shell::runChecked(
        CLIPMOOR_PLAN_TOOL, {"--take", take.string(), "--video-size", "640x400", "--output", output});
    return static_cast<std::int64_t>(*JSONValue::parse(result.stdout).get("frame_count")->numberValue());
}

TEST(RenderCommandTests, RawFramesPipedIntoFFmpegMakeAMovieOfEveryFrame) {
    const testing::TemporaryFolder folder("render-raw");
    const auto take = takeWithRecording(folder.path());
    // One options object serves both slow runs: it gives the render tool and later FFmpeg 240 s,
    // and further down it also carries the frames as FFmpeg's input.
    Shell::Options slow;
    slow.timeout = std::chrono::seconds(240);
    const auto frames =
        Shell::run(CLIPMOOR_RENDER_TOOL,
                   {"--take", take.string(), "--output", "320x200@10", "--decorated", "--raw"}, slow);
    ASSERT_EQ(frames.status, 0) << frames.stderr;
    const std::int64_t count = planFrameCount(take, "320x200@10");
    // A count of zero would make the size check below pass on empty output.
    ASSERT_GT(count, 0);
    // The stream has no header and no padding between rows or frames: each frame is 320 × 200 × 4
    // = 256,000 bytes, so 30 frames would be exactly 7,680,000.
    EXPECT_EQ(frames.stdout.size(), static_cast<std::size_t>(count) * 320 * 200 * 4);

    const auto movie = folder.path() / "movie.mp4";
    slow.input = frames.stdout;
    // Raw video describes nothing about itself, so the pixel format, size and rate given before -i
    // must repeat what the render tool was asked for. A wrong size would shift each row and change
    // the number of frames.
    Shell::runChecked(testing::ffmpegPath(),
                      {"-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "320x200", "-r",
                       "10", "-i", "-", "-c:v", "libx264", "-pix_fmt", "yuv420p", movie.string()},
                      slow);
    const auto probe = testing::ffprobe(movie, true);
    const auto video = testing::stream(probe, "video");
    // Packets are counted rather than trusting the duration: one packet per coded frame shows that
    // no frame was dropped or doubled on the way.
    EXPECT_EQ(testing::number(video, "nb_read_packets"), count);
    EXPECT_EQ(testing::number(video, "width"), 320);
}

TEST(RenderCommandTests, GrabsBecomePNGFilesNamedByTheirFrame) {
    const testing::TemporaryFolder folder("render-png");
    const auto take = takeWithRecording(folder.path());
    const auto out = folder.path() / "frames";
    // Times are in milliseconds and pick the frame that contains them: at 30 fps 999 ms is 29.97
    // frames, rounded down to frame 29, which gives the file names below.
    const auto result = Shell::run(CLIPMOOR_RENDER_TOOL, {"--take", take.string(), "--output", "320x200@30",
                                                          "--at", "0,999", "--png", out.string()});
    ASSERT_EQ(result.status, 0) << result.stderr;
    for (const char* name : {"frame-00000.png", "frame-00029.png"}) {
        const auto facts = Stills::facts(out / name);
        EXPECT_EQ(facts.width, 320) << name;
        EXPECT_EQ(facts.height, 200) << name;
    }
}

TEST(RenderCommandTests, WrongCallsAndUnsafeTakesAreRefused) {
    const testing::TemporaryFolder folder("render-refused");
    const auto take = takeWithRecording(folder.path());
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string hint;  // part of the refusal
    };
    // Status 2 answers a wrong set of options: neither --raw nor --at, both at once, or --at
    // without --png. Status 1 answers a fitting set with a bad value, such as an output without
    // its rate or a negative time.
    const Case cases[] = {
        {{"--take", take.string(), "--output", "320x200@30"}, 2, ""},
        {{"--take", take.string(), "--output", "320x200@30", "--raw", "--at", "0", "--png", "x"}, 2, ""},
        {{"--take", take.string(), "--output", "320x200@30", "--at", "0"}, 2, ""},
        {{"--take", take.string(), "--output", "320x200", "--raw"}, 1, "--output must be WIDTHxHEIGHT@FPS."},
        {{"--take", take.string(), "--output", "320x200@30", "--at", "5,-1", "--png", "x"}, 1, "0 or more"},
    };
    for (const auto& c : cases) {
        const auto result = Shell::run(CLIPMOOR_RENDER_TOOL, c.arguments);
        EXPECT_EQ(result.status, c.status) << result.stderr;
        EXPECT_NE(result.stderr.find(c.hint), std::string::npos) << result.stderr;
    }
    // A log whose recording lies outside the take folder is not followed.
    std::ifstream in(take / "events.json");
    std::string log((std::istreambuf_iterator<char>(in)), {});
    // The 9 is the length of "raw.mov" with its two quotes. If the log did not hold that text,
    // replace would throw and the test would fail instead of running on an unchanged log.
    log.replace(log.find("\"raw.mov\""), 9, "\"../../etc/passwd\"");
    // The unnamed stream is closed at the end of this statement, so the whole log is on disk
    // before the tool starts.
    std::ofstream(take / "events.json") << log;
    const auto result =
        Shell::run(CLIPMOOR_RENDER_TOOL, {"--take", take.string(), "--output", "320x200@30", "--raw"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.stderr.find("bad_request"), std::string::npos) << result.stderr;
}

}  // namespace
}  // namespace clipmoor
