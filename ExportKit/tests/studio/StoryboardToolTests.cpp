// The storyboard tool over a real (ffmpeg-made) take: the kept sheet, the agent's picture, the frame
// facts, the argument errors that come before any frame is grabbed, and the closing advice.
#include <gtest/gtest.h>

#include <fstream>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/Base64.h"
#include "ExportKit/stills/ImageInfo.h"
#include "StudioFixture.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::StudioFixture;
using testing::tapLog;

// Runs the storyboard tool on a take with three steps and checks the sheet it keeps in the take
// folder, the JPEG it returns and the facts it lists for each frame. Tests that need settings
// write render.json first, because the tool reads the document from the take folder during the
// call. This constant repeats the tool's closing advice word for word, so changing the wording
// there means changing it here. The last test checks the advice text alone, with made-up findings
// and no take.
constexpr const char* closing =
    "Look at every frame before export: captions readable and not covering the action, zooms on the right "
    "element, private data hidden (redact), title/end cards right. Fix with render (captions, zooms, trim, "
    "speed, redact) and call storyboard again (at_s for a closer look at a moment), then export.";

class StoryboardToolTest : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = fixture_.addTake("demo", tapLog("take-1", 3)); }

    // A test that skips this runs on a take with no document at all, which is a case of its own:
    // defaults apply and the tool must not create the file.
    void writeDocument(const RenderDocument& document) {
        DocumentCoding::writeJSON(document, folder_ / "render.json");
    }

    JSONValue call(const std::string& json) { return fixture_.call("storyboard", JSONValue::parse(json)); }

    // Gives back the refusal for comparison. If nothing is thrown, the test is marked as failed
    // and the code "none" makes the caller's check fail as well, without stopping the loop.
    ToolError failure(const std::string& json) {
        try {
            call(json);
        } catch (const ToolError& error) {
            return error;
        }
        ADD_FAILURE() << "no error for " << json;
        return ToolError("none", "");
    }

    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted to allow comparison with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    StudioFixture fixture_;
    fs::path folder_;
};

// The agent's picture read back independently: the JPEG bytes decoded from Base64.
ImageInfo agentPicture(const JSONValue& result, const fs::path& scratch) {
    const JSONValue* image = result.get("image");
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(image->get("mime_type")->stringValue(), "image/jpeg");
    const std::optional<std::string> bytes = base64::decode(*image->get("data")->stringValue());
    EXPECT_TRUE(bytes.has_value());
    // Binary mode keeps the bytes exact, and the temporary stream closes with this statement, so
    // the file is complete when it is read on the next line.
    std::ofstream(scratch, std::ios::binary) << *bytes;
    return ImageInfo::read(scratch);
}

TEST_F(StoryboardToolTest, DefaultsKeepOneLosslessSheetAndReturnTheSameAsJPEG) {
    RenderDocument document = RenderDocument::defaultFor("take-1");
    // With no preset in the call, the document's first one is used, so the order matters here:
    // x_16x9 is drawn and tiktok_9x16 is not.
    document.presets = {"x_16x9", "tiktok_9x16"};
    writeDocument(document);

    const JSONValue result = call(R"({"take_id": "take-1"})");
    EXPECT_EQ(result.get("ok")->boolValue(), true);
    EXPECT_EQ(result.get("take_id")->stringValue(), "take-1");
    EXPECT_EQ(result.get("preset")->stringValue(), "x_16x9");
    EXPECT_EQ(result.get("frames")->asArray()->size(), 12u);
    const fs::path sheet = folder_ / "storyboard-x_16x9.png";
    EXPECT_EQ(result.get("file")->stringValue(), sheet.string());

    const ImageInfo kept = ImageInfo::read(sheet);
    EXPECT_EQ(kept.type, "public.png");
    EXPECT_FALSE(kept.hasAlpha);
    EXPECT_LE(std::max(kept.width, kept.height), 1568);
    const ImageInfo shown = agentPicture(result, fixture_.home() / "agent.jpg");
    EXPECT_EQ(shown.type, "public.jpeg");
    // Equal sizes show that the agent sees the kept sheet at full scale, only in another format.
    EXPECT_EQ(shown.width, kept.width);
    EXPECT_EQ(shown.height, kept.height);

    // Frame facts in sheet order, each on the cut.
    const double duration = *result.get("duration_s")->numberValue();
    // Starts below zero so that a first frame at 0 s passes the strict comparison. Later frames
    // must then rise in time without repeats.
    double previous = -1;
    for (const JSONValue& tile : *result.get("frames")->asArray()) {
        const double at = *tile.get("out_s")->numberValue();
        EXPECT_GT(at, previous);
        EXPECT_LE(at, duration);
        previous = at;
    }
    EXPECT_NE(result.get("findings"), nullptr);
    // Searches for the advice instead of comparing the whole text, since a sentence about findings
    // may come before it.
    EXPECT_NE(result.get("next")->stringValue()->find(closing), std::string::npos);

    // Nothing else is left in the take folder, and the document was not changed.
    EXPECT_EQ(folderNames(),
              (std::vector<std::string>{"events.json", "raw.mov", "render.json", "storyboard-x_16x9.png"}));
    EXPECT_EQ(DocumentCoding::readJSON<RenderDocument>(folder_ / "render.json").presets, document.presets);
}

TEST_F(StoryboardToolTest, PresetsAndTimesChooseTheFrames) {
    // An empty at_s counts as not given, so the frame count decides and six frames come back.
    const JSONValue six = call(R"({"take_id": "take-1", "preset": "tiktok_9x16", "at_s": [], "frames": 6})");
    EXPECT_EQ(six.get("frames")->asArray()->size(), 6u);
    EXPECT_EQ(six.get("preset")->stringValue(), "tiktok_9x16");

    // Given times win over a frame count that would be refused, in the order given.
    const JSONValue chosen =
        call(R"({"take_id": "take-1", "preset": "x_16x9", "at_s": [2, 1], "frames": 99})");
    // The tiles stay at 2 s and then 1 s as asked; chosen times are not sorted, unlike the rising
    // times of the default sheet.
    const JSONValue::Array& tiles = *chosen.get("frames")->asArray();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].get("out_s")->numberValue(), 2.0);
    EXPECT_EQ(tiles[1].get("out_s")->numberValue(), 1.0);

    // A document without presets: the take's first default preset. One sheet per preset, replaced
    // by the next call for the same preset.
    const JSONValue fallback = call(R"({"take_id": "take-1", "frames": 4})");
    EXPECT_EQ(fallback.get("preset")->stringValue(), "app_preview_iphone");
    const auto before = fs::last_write_time(folder_ / "storyboard-x_16x9.png");
    call(R"({"take_id": "take-1", "preset": "x_16x9", "frames": 4})");
    // Two quick writes can share a timestamp on a coarse file clock, so equal times are accepted.
    EXPECT_GE(fs::last_write_time(folder_ / "storyboard-x_16x9.png"), before);
    for (const char* id : {"tiktok_9x16", "x_16x9", "app_preview_iphone"})
        EXPECT_TRUE(fs::exists(folder_ / ("storyboard-" + std::string(id) + ".png"))) << id;
    EXPECT_FALSE(fs::exists(folder_ / "render.json"));
}

TEST_F(StoryboardToolTest, BadArgumentsFailBeforeAnyFrameOrFile) {
    struct Case {
        const char* arguments;
        const char* code;
        const char* hint;
    };
    // 4294967300 is 2^32 + 4, which would shrink to a valid 4 if it were cut to 32 bits before the
    // range check. The list of ones is over the limit of 24 times although every time in it is
    // valid.
    const Case cases[] = {
        {R"({})", "bad_request", "`take_id` is required."},
        {R"({"take_id": ""})", "bad_request", "`take_id` is required."},
        {R"({"take_id": "take-1", "frames": 25})", "bad_request", "frames must be 4-24."},
        {R"({"take_id": "take-1", "frames": 3})", "bad_request", "frames must be 4-24."},
        {R"({"take_id": "take-1", "frames": 4294967300})", "bad_request", "frames must be 4-24."},
        {R"({"take_id": "take-1", "at_s": [1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]})",
         "bad_request", "at_s takes at most 24 times."},
        {R"({"take_id": "take-1", "at_s": [9999]})", "bad_request", nullptr},
        {R"({"take_id": "take-1", "preset": "vhs"})", "bad_request", nullptr},
        {R"({"take_id": "take-9"})", "not_found", nullptr},
    };
    for (const Case& c : cases) {
        const ToolError error = failure(c.arguments);
        EXPECT_EQ(error.code, c.code) << c.arguments;
        if (c.hint) {
            EXPECT_EQ(error.hint, c.hint) << c.arguments;
        }
    }
    // Looks for the word anywhere in a name, so a sheet for another preset or an unfinished one
    // would be caught too.
    for (const std::string& name : folderNames())
        EXPECT_EQ(name.find("storyboard"), std::string::npos) << name;
}

// The first call scans and stores the outcome in render.json, and the second finds it there and
// does not scan again. A stored value, even an empty one, is what separates a finished scan from a
// pending one.
TEST_F(StoryboardToolTest, APendingScanRunsOnceAndIsStored) {
    RenderDocument document = RenderDocument::defaultFor("take-1");
    document.redactAuto = AutoRedact{.kinds = {SensitiveKind::email}};
    writeDocument(document);
    call(R"({"take_id": "take-1", "preset": "x_16x9", "frames": 4})");
    call(R"({"take_id": "take-1", "preset": "x_16x9", "frames": 4})");
    EXPECT_EQ(fixture_.scans(), 1);
    EXPECT_TRUE(
        DocumentCoding::readJSON<RenderDocument>(folder_ / "render.json").redactAuto->found.has_value());
}

TEST_F(StoryboardToolTest, MusicThatNoLongerDecodesOnlyLeavesTheCutSilent) {
    const fs::path theme = fixture_.home() / "theme.m4a";
    // The file exists but holds plain text, so the trouble appears on decoding and not on looking
    // up the path. The sheet must still be made.
    std::ofstream(theme) << "not a sound";
    RenderDocument document = RenderDocument::defaultFor("take-1");
    document.music = MusicSettings{};
    document.music->file = theme.string();
    writeDocument(document);
    const JSONValue result = call(R"({"take_id": "take-1", "preset": "x_16x9", "frames": 4})");
    EXPECT_EQ(result.get("ok")->boolValue(), true);
    EXPECT_TRUE(fs::exists(folder_ / "storyboard-x_16x9.png"));
}

TEST(StoryboardNextTest, CountsFindingsAndListsTheirTimes) {
    auto finding = [](std::optional<double> outMs) {
        CutFinding found;
        found.outMs = outMs;
        return found;
    };
    const std::string apply =
        " in the whole cut (findings): apply each fix with render unless the user wants it that way.";
    EXPECT_EQ(MediaStudio::storyboardNext({}), closing);
    EXPECT_EQ(MediaStudio::storyboardNext({finding(std::nullopt)}), "1 finding" + apply + " " + closing);
    // Times are rounded up to a tenth of a second, so 2340 ms becomes 2.4, not 2.3, and 2010 ms
    // becomes 2.1. The finding without a time is counted but not listed.
    EXPECT_EQ(MediaStudio::storyboardNext({finding(2340), finding(5000), finding(std::nullopt)}),
              "3 findings" + apply + " Look closer with storyboard at_s [2.4, 5.0]. " + closing);
    EXPECT_EQ(MediaStudio::storyboardNext({finding(2010)}),
              "1 finding" + apply + " Look closer with storyboard at_s [2.1]. " + closing);

    std::vector<CutFinding> many;
    std::string listed;
    // All 30 findings are counted, but only the first 24 times are listed, because at_s accepts no
    // more than that and the suggested call has to be valid.
    for (int i = 1; i <= 30; ++i) {
        many.push_back(finding(i * 1000.0));
        if (i <= 24)
            listed += (i > 1 ? ", " : "") + std::to_string(i) + ".0";
    }
    EXPECT_EQ(MediaStudio::storyboardNext(many),
              "30 findings" + apply + " Look closer with storyboard at_s [" + listed + "]. " + closing);
}

}  // namespace
}  // namespace clipmoor
