// The media studio's shared steps: dispatch, finding takes, default presets, length windows and plans.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/errors/ToolError.h"
#include "StudioFixture.h"

namespace clipmoor {
namespace {

using testing::StudioFixture;
using testing::tapLog;

ToolError thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const ToolError& error) {
        return error;
    }
    return ToolError("none", "");
}

TEST(MediaStudioTest, DispatchComparesNamesExactlyAndDecodesFirst) {
    StudioFixture fixture;
    const ToolError unknown = thrown([&] { fixture.call("Render", JSONValue::object({})); });
    EXPECT_EQ(unknown.code, "unknown_tool");
    EXPECT_EQ(unknown.hint, "MediaStudio does not implement Render.");

    // A decoding failure is the agent's to mend (bad_request) and names the key path; no take is looked
    // for.
    const ToolError decoding = thrown([&] { fixture.call("render", JSONValue::parse(R"({"slow_mo": 3})")); });
    EXPECT_EQ(decoding.code, "bad_request");
    EXPECT_EQ(decoding.hint.rfind("Invalid argument slow_mo: ", 0), 0u) << decoding.hint;
    EXPECT_EQ(thrown([&] { fixture.call("export", JSONValue::parse(R"({"fps": 29.97})")); }).code,
              "bad_request");
    EXPECT_EQ(thrown([&] { fixture.call("storyboard", JSONValue::parse(R"({"frames": "12"})")); }).code,
              "bad_request");

    // list_music reads its keys itself: values of any type never fail the dispatch.
    EXPECT_NO_THROW(fixture.call("list_music", JSONValue::parse(R"({"mood": 3, "energy": "5"})")));
}

// Catches an export whose encoders and compositor run at the request thread's priority, where they
// took the processor from the app's main thread: the work runs below it, and the caller's thread
// keeps its own priority for the requests it serves next.
TEST(MediaStudioTest, AToolsWorkRunsBelowItsCallersPriority) {
    const auto niceOfThisThread = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
    std::optional<int> composedAt;
    StudioFixture::Options options;
    options.frames = [&](const RenderPlan&,
                         const std::filesystem::path&) -> std::unique_ptr<ComposedFrameReader> {
        composedAt = niceOfThisThread();
        throw std::runtime_error("no frames in this test");
    };
    StudioFixture fixture(options);
    fixture.addTake("demo", tapLog("take-1", 2, 2000));
    const int before = niceOfThisThread();
    try {
        // The preset fails without frames; only the thread it ran on matters here.
        fixture.call("export", JSONValue::parse(R"({"take_id": "take-1", "presets": ["x_16x9"]})"));
    } catch (const ToolError&) {
    }
    ASSERT_TRUE(composedAt.has_value());
    EXPECT_GT(*composedAt, before);
    EXPECT_EQ(niceOfThisThread(), before);
}

TEST(MediaStudioTest, LoadingATake) {
    StudioFixture fixture;
    fixture.addTake("demo", tapLog("take-1", 3));
    // A copied folder whose log still names the take it came from.
    fixture.addTake("demo", tapLog("take-1", 3), "take-copy");

    const ToolError empty = thrown([&] { fixture.studio().loadTake(std::string()); });
    EXPECT_EQ(empty.code, "bad_request");
    EXPECT_EQ(empty.hint, "`take_id` is required.");
    EXPECT_EQ(thrown([&] { fixture.studio().loadTake(std::nullopt); }).hint, "`take_id` is required.");

    for (const char* id : {"take-9", "take-copy"}) {
        const ToolError missing = thrown([&] { fixture.studio().loadTake(std::string(id)); });
        EXPECT_EQ(missing.code, "not_found") << id;
        EXPECT_EQ(missing.hint,
                  "No take " + std::string(id) + " in the library (" + fixture.root().string() + ").");
    }
    EXPECT_EQ(thrown([&] { fixture.studio().loadTake(std::string("../demo")); }).code, "bad_request");

    const auto take = fixture.studio().loadTake(std::string("take-1"));
    EXPECT_EQ(take.project, "demo");
    EXPECT_EQ(take.directory, fixture.root() / "demo" / "takes" / "take-1");
    EXPECT_EQ(take.log.steps.size(), 3u);
}

// Catches a take log over the document cap parsed for as long as it takes (a 100 MB one held
// every call on its take for half a minute), or reported as a missing take.
TEST(MediaStudioTest, ATakeLogOverTheCapIsRefusedNamingTheFile) {
    StudioFixture fixture;
    const std::filesystem::path log = fixture.addTake("demo", tapLog("take-1", 3)) / "events.json";
    std::filesystem::resize_file(log, 100 * 1024 * 1024);
    for (const char* tool : {"screenshot", "render", "export", "storyboard"}) {
        const ToolError error = thrown([&] {
            fixture.call(tool, JSONValue::object({{"take_id", JSONValue("take-1")}}));
        });
        EXPECT_EQ(error.code, "document_too_large") << tool;
        EXPECT_EQ(error.hint.rfind(log.string() + " is 104857600 bytes", 0), 0u) << error.hint;
    }
}

// Catches a take whose events.json holds NaN answered as "No take … in the library" while its
// folder is there, and a render.json that cannot be read or stored again reported without its file.
TEST(MediaStudioTest, ADamagedTakeIsRefusedNamingTheFile) {
    StudioFixture fixture;
    const std::filesystem::path folder = fixture.addTake("demo", tapLog("take-1", 3));
    const std::string log = readFileContents(folder / "events.json");
    const std::size_t key = log.find("\"duration_ms\" : ");
    ASSERT_NE(key, std::string::npos) << log;
    const std::size_t duration = key + 16;
    struct Case {
        std::filesystem::path file;
        std::string text;
    };
    const Case cases[] = {
        {folder / "events.json", log.substr(0, duration) + "NaN" + log.substr(log.find(',', duration))},
        {folder / "render.json",
         R"({"schema_version":4,"take_id":"take-1","style":{},"captions":[],"presets":[],"updated_at":"",)"
         R"("zooms":[{"start_ms":0,"end_ms":1000,"scale":2,"center":[1e308,1]}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        writeFileAtomically(c.file, c.text);
        for (const char* tool : {"screenshot", "render", "export", "storyboard"}) {
            const ToolError error = thrown([&] {
                fixture.call(tool, JSONValue::object({{"take_id", JSONValue("take-1")}}));
            });
            EXPECT_EQ(error.code, "document_damaged") << tool << ": " << error.hint;
            EXPECT_EQ(error.hint.rfind(c.file.string() + " is damaged: ", 0), 0u)
                << tool << ": " << error.hint;
        }
        EXPECT_EQ(readFileContents(c.file), c.text) << "left as it was";
        writeFileAtomically(folder / "events.json", log);
        std::filesystem::remove(folder / "render.json");
    }
}

TEST(MediaStudioTest, DefaultPresetsFollowTheTarget) {
    struct Case {
        TargetKind kind;
        std::optional<std::string> device;
        const char* first;
    };
    const Case cases[] = {
        {TargetKind::ios, "iPad Pro (12.9-inch)", "app_preview_ipad"},
        {TargetKind::ios, "my ipad", "app_preview_iphone"},
        {TargetKind::ios, std::nullopt, "app_preview_iphone"},
        {TargetKind::macos, "iPad", "app_preview_mac"},
    };
    for (const Case& c : cases) {
        TakeLog log;
        log.target.kind = c.kind;
        log.target.device = c.device;
        EXPECT_EQ(MediaStudio::defaultPresets(log),
                  (std::vector<std::string>{c.first, "x_16x9", "tiktok_9x16"}))
            << c.device.value_or("(none)");
    }
}

TEST(MediaStudioTest, LengthWindows) {
    const ExportPreset iphone = ExportPreset::named("app_preview_iphone");  // 15-30 s
    const ExportPreset x = ExportPreset::named("x_16x9");                   // 1-140 s
    const std::optional<std::string> perPreset = "per_preset";
    struct Case {
        const char* name;
        const ExportPreset& preset;
        std::vector<ExportPreset> presets;
        std::optional<std::string> cut;
        std::optional<double> lengthS;
        SecondsRange window;
    };
    const std::vector<Case> cases{
        {"per preset keeps the own range", x, {iphone}, perPreset, std::nullopt, {1, 140}},
        {"shared takes the common range", x, {iphone}, std::nullopt, std::nullopt, {15, 30}},
        {"any other cut text is shared", x, {iphone}, "odd", std::nullopt, {15, 30}},
        {"target inside the common range", x, {iphone}, "shared", 20.0, {19, 21}},
        {"target with the own range", x, {iphone}, perPreset, 40.0, {39, 41}},
        {"target beyond the common range falls back to the own range",
         x,
         {iphone},
         std::nullopt,
         40.0,
         {39, 41}},
        {"no range meets the target", iphone, {iphone}, std::nullopt, 40.0, {15, 30}},
        {"target 1 has the band 1-2", x, {}, std::nullopt, 1.0, {1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaStudio::lengthWindow(c.preset, c.presets, c.cut, c.lengthS), c.window) << c.name;
}

TEST(MediaStudioTest, ResultRectanglesNeverFailAPlan) {
    StudioFixture fixture;
    // An imported take is not sampled: its recording is not even read.
    TakeLog imported = tapLog("take-imported", 3);
    imported.importedFrom = "/somewhere/phone.mov";
    const auto importedFolder = fixture.addTake("demo", imported);
    std::ofstream(importedFolder / imported.video) << "not a movie";
    // A recording that cannot be sampled plans without rectangles.
    const auto brokenFolder = fixture.addTake("demo", tapLog("take-broken", 3));
    std::ofstream(brokenFolder / "raw.mov") << "not a movie";
    for (const char* id : {"take-imported", "take-broken"}) {
        const auto take = fixture.studio().loadTake(std::string(id));
        EXPECT_TRUE(fixture.studio().resultRects(take).empty()) << id;
    }
    // The answer is kept for the life of the process: a repaired recording is not sampled again.
    const auto take = fixture.studio().loadTake(std::string("take-broken"));
    std::filesystem::copy_file(testing::portraitMovie(), brokenFolder / "raw.mov",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(fixture.studio().resultRects(take).empty()) << "the first answer is kept for the process";
}

TEST(MediaStudioTest, PlansFollowTheRecordingsShape) {
    StudioFixture fixture;
    fixture.addTake("demo", tapLog("take-1", 3));
    auto& studio = fixture.studio();
    const auto take = studio.loadTake(std::string("take-1"));
    const RenderDocument document = RenderDocument::defaultFor("take-1");
    const RenderPlan portrait = studio.plan(take, document, ExportPreset::named("app_preview_iphone"), {});
    EXPECT_EQ(portrait.output.width, 886);
    EXPECT_EQ(portrait.output.height, 1920);
    EXPECT_EQ(studio.sourceSize(take), (Size{390, 844}));

    // The per-take lock's update writes what it changed, stamped.
    const RenderDocument stored =
        studio.documents().update(take, [](RenderDocument& d) { d.presets = {"x_16x9"}; });
    EXPECT_EQ(stored.presets, std::vector<std::string>{"x_16x9"});
    EXPECT_FALSE(stored.updatedAt.empty());
    EXPECT_EQ(studio.documents().load(take), stored);
}

}  // namespace
}  // namespace clipmoor
