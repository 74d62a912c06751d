// clipmoor-plan on fixture takes: a recorded iPhone take, an imported screen recording and a Mac take
// with a recorded pointer, judged on the plan JSON it prints.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/Shell.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

// Built on the source directory, so the tests do not depend on the directory they are started
// from.
std::string fixture(const std::string& name) {
    return (std::filesystem::path(CLIPMOOR_SOURCE_DIR) / "RenderCore/tests/fixtures" / name).string();
}

// For runs that must succeed. A failing exit is reported along with the tool's stderr; tests of
// refusals call Shell::run themselves, since they expect another status.
JSONValue plan(const std::vector<std::string>& arguments) {
    const auto result = Shell::run(CLIPMOOR_PLAN_TOOL, arguments);
    EXPECT_EQ(result.status, 0) << result.stderr;
    return JSONValue::parse(result.stdout);
}

// The key must exist and hold a number, as both lookups are dereferenced unchecked.
double commandNumber(const JSONValue& v, std::string_view key) {
    return *v.get(key)->numberValue();
}

// Every element must be a number; order is kept, so callers can compare against a literal list.
std::vector<double> numbers(const JSONValue& array) {
    std::vector<double> out;
    for (const JSONValue& v : *array.asArray())
        out.push_back(*v.numberValue());
    return out;
}

TEST(PlanCommandTest, ThreeTapsArePacedZoneByZone) {
    const JSONValue p = plan({"--take", fixture("ios-three-taps"), "--video-size", "1179x2556"});
    // This refers into `p`, which therefore has to stay alive as a named value for the whole test.
    const JSONValue::Array& zones = *p.get("timeline")->get("zones")->asArray();
    ASSERT_EQ(zones.size(), 3u);
    struct Zone {
        double start, end, rate;
        std::string reason;
    };
    // The idle zone's 5000 raw ms are squeezed into 650 ms of output, a rate of about 7.69, while
    // the action on both sides keeps its real speed.
    const std::vector<Zone> expected{
        {0, 6700, 1, "action"}, {6700, 11700, 5000.0 / 650, "idle"}, {11700, 14700, 1, "action"}};
    for (std::size_t i = 0; i < zones.size(); ++i) {
        EXPECT_EQ(commandNumber(zones[i], "raw_start_ms"), expected[i].start);
        EXPECT_EQ(commandNumber(zones[i], "raw_end_ms"), expected[i].end);
        EXPECT_DOUBLE_EQ(commandNumber(zones[i], "rate"), expected[i].rate);
        EXPECT_EQ(zones[i].get("reason")->stringValue(), expected[i].reason);
    }
    // The preview output of a portrait movie, with one sprite per cue.
    EXPECT_EQ(commandNumber(*p.get("output"), "width"), 720);
    EXPECT_EQ(p.get("artwork")->get("captions")->asArray()->size(), p.get("cues")->asArray()->size());
    // An unfinished last frame is not counted: 10350 ms at 30 frames per second would be 310.5 and
    // gives 310.
    EXPECT_EQ(commandNumber(p, "frame_count"), std::floor(30 * commandNumber(p, "duration_ms") / 1000));
}

TEST(PlanCommandTest, DecoratedAndFillingLayoutsOfAPortraitMovieInALandscapeOutput) {
    const JSONValue decorated = plan({"--take", fixture("ios-three-taps"), "--video-size", "1080x1920",
                                      "--output", "1920x1080@30", "--decorated"});
    const JSONValue& layout = *decorated.get("layout");
    // The movie keeps its 9:16 shape at 792 high, which makes it 445.5 wide and centres it at
    // 737.25, both cut to whole pixels. Vertically it sits above the middle, with 96 free above
    // and 1080 - 96 - 792 = 192 below.
    EXPECT_EQ(numbers(*layout.get("content")), (std::vector<double>{737, 96, 445, 792}));
    EXPECT_NEAR(commandNumber(layout, "bezel"), 20.04, 0.005);
    EXPECT_NEAR(commandNumber(layout, "corner_radius"), 60.11, 0.005);
    EXPECT_EQ(decorated.get("frame")->stringValue(), "device");
    EXPECT_EQ(decorated.get("background")->get("id")->stringValue(), "aurora");

    // Without decoration the movie fills the output and overflows it. Its width of 1080 is scaled
    // to 1920, so its height becomes 1920 * 1920 / 1080 = 3413.33.
    const JSONValue filling =
        plan({"--take", fixture("ios-three-taps"), "--video-size", "1080x1920", "--output", "1920x1080@30"});
    const std::vector<double> content = numbers(*filling.get("layout")->get("content"));
    EXPECT_EQ(content[0], 0);
    // Half of the overflow lies above the output: (1080 - 3413.33) / 2.
    EXPECT_NEAR(content[1], -1166.67, 0.005);
    EXPECT_EQ(content[2], 1920);
    EXPECT_NEAR(content[3], 3413.33, 0.005);
    EXPECT_TRUE(filling.get("background")->isNull());
}

TEST(PlanCommandTest, AnImportedRecordingWithItsTransitionCardsAndRedaction) {
    const JSONValue p = plan({"--take", fixture("imported-ios"), "--video-size", "1179x2556", "--output",
                              "1080x1920@30", "--decorated"});
    // The title card wants 1500 + 400 ms before the first step; the first 60 ms are slowed to make it.
    const JSONValue& first = (*p.get("timeline")->get("zones")->asArray())[0];
    EXPECT_EQ(first.get("reason")->stringValue(), "intro");
    // At this rate 60 raw ms last 460 ms, which pushes everything after them back by the 400 ms
    // that were lacking.
    EXPECT_DOUBLE_EQ(commandNumber(first, "rate"), 60.0 / 460);
    EXPECT_EQ(numbers(*p.get("transitions")), std::vector<double>{3400});  // the imported transition step
    const JSONValue::Array& cards = *p.get("cards")->asArray();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(commandNumber(cards[0], "end_ms"), 1500);
    // The closing card fills the last 2500 ms, measured from the plan's own duration, so a change
    // in pacing does not break the check.
    EXPECT_EQ(commandNumber(cards[1], "start_ms"), commandNumber(p, "duration_ms") - 2500);
    const JSONValue& region = (*p.get("redactions")->asArray())[0];
    EXPECT_EQ(region.get("style")->stringValue(), "blur");
    EXPECT_EQ(commandNumber(region, "from_ms"), 4000);
}

TEST(PlanCommandTest, AMacTakeDrawsItsRecordedPointer) {
    const JSONValue p = plan({"--take", fixture("mac-pointer"), "--video-size", "2560x1600", "--output",
                              "1920x1080@30", "--decorated", "--camera"});
    EXPECT_EQ(p.get("frame")->stringValue(), "window");
    EXPECT_EQ(commandNumber(p, "point_scale"), 2);
    // Entries are time, x and y, with the place as a fraction of the movie: 0.546875 * 2560 / 2 is
    // 700 points across, and 0.5 * 1600 / 2 is 400 down.
    EXPECT_EQ(numbers((*p.get("pointer_path")->asArray())[1]), (std::vector<double>{1000, 0.546875, 0.5}));
    // The typing key sits at the right edge of its 30-point field; the swipe of a Mac take is no touch.
    const JSONValue& typing = (*p.get("cursor")->asArray())[1];
    // Typing moves the drawn pointer to the field without showing a click.
    EXPECT_FALSE(*typing.get("click")->boolValue());
    // 230 points times the point scale of 2 is pixel 460 of 2560.
    EXPECT_EQ(numbers(*typing.get("point"))[0], 230.0 * 2 / 2560);
    EXPECT_EQ(p.get("touches")->asArray()->size(), 2u);
    // The radius is tied to the content scale in the same plan, so it shrinks and grows with the
    // window.
    EXPECT_NEAR(commandNumber(*p.get("layout"), "corner_radius"),
                10 * 2 * commandNumber(*p.get("layout"), "content_scale"), 1e-9);
    EXPECT_TRUE(p.get("artwork")->get("cursor")->asArray());
    // One camera state per output frame, every one finite.
    const JSONValue::Array& camera = *p.get("camera")->asArray();
    EXPECT_EQ(static_cast<double>(camera.size()), commandNumber(p, "frame_count"));
    for (const JSONValue& state : camera)
        for (double v : numbers(state))
            ASSERT_TRUE(std::isfinite(v));
}

TEST(PlanCommandTest, MeasuredFactsAreReadFromTheCommandLine) {
    const JSONValue p = plan({"--take", fixture("mac-pointer"), "--video-size", "2560x1600", "--audio",
                              R"({"clips": {"0": {"url": "voice.m4a", "duration_ms": 800}}})",
                              "--result-rects", R"({"3": [0.1, 0.1, 0.2, 0.1]})", "--length", "5-6"});
    // The same take without the measured facts or a length range, as the yardstick for the
    // squeeze.
    const JSONValue unfitted = plan({"--take", fixture("mac-pointer"), "--video-size", "2560x1600"});
    EXPECT_LT(commandNumber(p, "duration_ms"),
              commandNumber(unfitted, "duration_ms"));              // squeezed towards the range
    // A measured clip alone does not put sound into the plan.
    EXPECT_TRUE(p.get("audio")->get("clips")->asArray()->empty());  // the document lists no audio entry
}

TEST(PlanCommandTest, RefusalsArePrintedAsToolErrors) {
    testing::TemporaryFolder folder;
    std::ifstream in(fixture("ios-three-taps") + "/events.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 20 characters replaced are exactly the key with its old value. If the fixture's duration
    // changes, find returns npos and replace throws, so the test cannot go on with an undamaged
    // log.
    text.replace(text.find("\"duration_ms\": 15000"), 20, "\"duration_ms\": 1e15");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool reads it.
    std::ofstream(folder / "events.json") << text;

    const auto refused =
        Shell::run(CLIPMOOR_PLAN_TOOL, {"--take", folder.path().string(), "--video-size", "1179x2556"});
    // Status 1 stands for input that was understood but refused, with the reason as JSON on
    // stderr. Status 2, at the end of this test, is for a command line that lacks a value or a
    // required option.
    EXPECT_EQ(refused.status, 1);
    const JSONValue error = JSONValue::parse(refused.stderr);
    // A length no take can have: the log is damaged, and the refusal names its file and key.
    EXPECT_EQ(error.get("code")->stringValue(), "document_damaged");
    EXPECT_NE(error.get("hint")->stringValue()->find("events.json is damaged: duration_ms"),
              std::string::npos);

    const auto badSize =
        Shell::run(CLIPMOOR_PLAN_TOOL, {"--take", fixture("ios-three-taps"), "--video-size", "0x10"});
    // The size has the right form, but a width of zero is refused.
    EXPECT_EQ(badSize.status, 1);
    const auto badAudio =
        Shell::run(CLIPMOOR_PLAN_TOOL, {"--take", fixture("ios-three-taps"), "--video-size", "1179x2556",
                                        "--audio", R"({"music": {"url": 3}})"});
    EXPECT_EQ(badAudio.status, 1);
    // The hint names the full path of the offending key, so a caller can find it inside the JSON
    // argument.
    EXPECT_EQ(JSONValue::parse(badAudio.stderr).get("hint")->stringValue(), "music.url must be a text.");
    // First an option without its value, then a call without any take.
    EXPECT_EQ(Shell::run(CLIPMOOR_PLAN_TOOL, {"--take"}).status, 2);
    EXPECT_EQ(Shell::run(CLIPMOOR_PLAN_TOOL, {"--video-size", "10x10"}).status, 2);
}

}  // namespace
}  // namespace clipmoor
