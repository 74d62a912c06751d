#include <gtest/gtest.h>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/errors/ToolError.h"

namespace clipmoor {
namespace {

FlowTarget iosTarget(std::optional<std::string> device) {
    FlowTarget target;
    target.kind = TargetKind::ios;
    target.device = std::move(device);
    return target;
}

TakeLog newLog() {
    return TakeLog("take-20250131-101500", "my-app", "Adds a task", "2025-01-31T09:15:00Z", "raw.mov", 42,
                   iosTarget("iPhone 17 Pro"));
}

TakeLog decodeCurrentLog(const std::string& text) {
    return DocumentCoding::decodeTakeLog(text, "events.json", DocumentCoding::eventsMigrations());
}

// Catches defaults that differ from a new log's, optional keys written as null, and empty lists left out.
TEST(TakeLog, NewLogIsWrittenWithItsDefaultsAndWithoutOptionalKeys) {
    JSONValue written = json::encode(newLog());
    const JSONValue::Object& object = *written.asObject();
    std::vector<std::string> keys;
    for (const auto& [key, value] : object)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"clean", "clock", "created_at", "duration_ms", "events",
                                              "issues", "project", "rendered_estimate_s", "schema_version",
                                              "steps", "t0_host_ns", "take_id", "target", "title", "video"}));
    EXPECT_EQ(written.get("steps")->encode(), "[]");
    EXPECT_EQ(*written.get("clean"), JSONValue(false));
    EXPECT_EQ(*written.get("schema_version"), JSONValue(4));
    EXPECT_EQ(*written.get("clock"),
              JSONValue("CLOCK_UPTIME_RAW; t_ms relative to the recorder's first-frame marker"));
    EXPECT_EQ(written.get("target")->encode(), R"({"device":"iPhone 17 Pro","kind":"ios"})");
}

// Catches a field whose key or coding breaks a round trip through the document text.
TEST(TakeLog, FullLogRoundTripsThroughTheDocumentText) {
    TakeLog log = newLog();
    log.replayOf = "take-20250130-090000";
    TakeStep step{0, FlowStep::Action::typeText, "Type a name", 120.5, true, true, "Tasks", "abc", "slow"};
    step.endMs = 300;
    step.keyboard = true;
    step.zoom = ZoomChoice::on;
    log.steps = {step, TakeStep{1, FlowStep::Action::waitFor, std::nullopt, 400, false, false}};
    TakeEvent event = TakeEvent::make(10, TakeEvent::Kind::screenChange, Point{1.5, 2}, Rect{0, 0, 10, 10},
                                      "Add", "add", "milk", 0);
    event.from = Point{1, 1};
    event.to = Point{2, 2};
    event.key = "return";
    event.masked = true;
    log.events = {event};
    log.issues = {TakeIssue{"dead_air", "Nothing happens for 4 s.", 1}, TakeIssue{"short", "Too short.", {}}};
    log.notes = std::vector<std::string>{};
    log.display = TakeDisplay{3, Size{390, 844}, std::nullopt};
    log.pointer = std::vector<PointerSample>{{1, Point{2, 3}}};
    log.keyboard = std::vector<TimeRange>{{100, 200}};
    log.importedFrom = "/Users/me/clip.mov";
    log.durationMs = 1234.5;
    log.renderedEstimateS = 12;
    log.clean = true;

    std::string text = json::encode(log).encode(true);
    EXPECT_NE(text.find("\"screen_change\""), std::string::npos);
    EXPECT_NE(text.find("\"keyboard_intervals\""), std::string::npos);
    EXPECT_NE(text.find("\"notes\" : []"), std::string::npos) << "an empty notes list is kept, not left out";
    EXPECT_EQ(decodeCurrentLog(text), log);
}

TEST(TakeLog, HostTimeBeyondTwoToTheSixtyThreeReadsAndWritesExactly) {
    TakeLog log = newLog();
    log.t0HostNs = 18446744073709551615ULL;
    std::string text = json::encode(log).encode(true);
    EXPECT_NE(text.find("18446744073709551615"), std::string::npos);
    TakeLog read = decodeCurrentLog(text);
    EXPECT_EQ(read.t0HostNs, 18446744073709551615ULL);
    read.t0HostNs = 9007199254740993ULL;  // 2^53 + 1, which a double cannot hold
    EXPECT_EQ(decodeCurrentLog(json::encode(read).encode()).t0HostNs, 9007199254740993ULL);
}

TEST(TakeLog, RequiredKeysMakeTheDocumentUnreadable) {
    JSONValue complete = json::encode(newLog());
    for (const char* key : {"steps", "events", "issues", "clean", "rendered_estimate_s", "duration_ms",
                            "t0_host_ns", "clock", "video", "take_id", "target"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(decodeCurrentLog(complete.setting(key, std::nullopt).encode()), ToolError);
    }
    TakeLog withoutNotes = decodeCurrentLog(complete.encode());
    EXPECT_FALSE(withoutNotes.notes);
    EXPECT_FALSE(withoutNotes.display) << "a schema-4 log without display stays without";
}

TEST(TakeLog, EventKindsAndStepZoom) {
    JSONValue log = json::encode(newLog());
    auto withEvent = [&](const char* kind) {
        return log.setting("events", JSONValue::array({JSONValue::object({{"t_ms", 1}, {"kind", kind}})}))
            .encode();
    };
    EXPECT_EQ(decodeCurrentLog(withEvent("screen_change")).events[0].kind, TakeEvent::Kind::screenChange);
    EXPECT_THROW(decodeCurrentLog(withEvent("screenChange")), ToolError);

    JSONValue step = JSONValue::object(
        {{"index", 0}, {"action", "tap"}, {"t_ms", 5}, {"ok", true}, {"screen_changed", false}});
    TakeLog read = decodeCurrentLog(log.setting("steps", JSONValue::array({step})).encode());
    EXPECT_FALSE(read.steps[0].zoom);
    EXPECT_FALSE(json::encode(read.steps[0]).get("zoom"));
    read = decodeCurrentLog(
        log.setting("steps", JSONValue::array({step.setting("zoom", JSONValue("on"))})).encode());
    EXPECT_EQ(read.steps[0].zoom, ZoomChoice::on);
}

// Catches pointer samples coded as objects, unrounded, or accepted with too few numbers.
TEST(TakeLog, PointerSamplesAreRoundedTriples) {
    JSONValue log = json::encode(newLog());
    TakeLog read = decodeCurrentLog(
        log.setting("pointer", JSONValue::parse("[[12.345, 100.04, 200.05], [1,2,3,4]]")).encode());
    ASSERT_EQ(read.pointer->size(), 2u);
    EXPECT_EQ((*read.pointer)[1], (PointerSample{1, Point{2, 3}}));
    EXPECT_EQ(json::encode(*read.pointer).encode(), "[[12.3,100,200.1],[1,2,3]]");
    EXPECT_THROW(decodeCurrentLog(log.setting("pointer", JSONValue::parse("[[1, 2]]")).encode()), ToolError);
}

TEST(TakeLog, DisplayInferenceAndPixelsPerPoint) {
    struct Case {
        std::optional<std::string> device;
        double scale;
    };
    for (const auto& c : {Case{"iPad Pro 13-inch (M4)", 2}, Case{"iPhone 17 Pro", 3}, Case{"ipad mini", 3},
                          Case{std::nullopt, 3}}) {
        SCOPED_TRACE(c.device.value_or("no device"));
        EXPECT_EQ(TakeDisplay::inferredFrom(iosTarget(c.device)), (TakeDisplay{c.scale, std::nullopt, true}));
    }
    FlowTarget mac;
    mac.kind = TargetKind::macos;
    EXPECT_EQ(TakeDisplay::inferredFrom(mac), (TakeDisplay{1, std::nullopt, true}));
    mac.windowSize = Size{960, 540};
    EXPECT_EQ(TakeDisplay::inferredFrom(mac), (TakeDisplay{1, Size{960, 540}, true}));

    EXPECT_EQ((TakeDisplay{3, Size{390, 844}, {}}).pixelsPerPoint(780), 2);
    EXPECT_EQ((TakeDisplay{3, Size{0, 844}, {}}).pixelsPerPoint(780), 3);
    EXPECT_EQ((TakeDisplay{3, std::nullopt, {}}).pixelsPerPoint(780), 3);
}

}  // namespace
}  // namespace clipmoor
