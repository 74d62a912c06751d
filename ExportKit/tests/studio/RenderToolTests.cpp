// The render tool over a real take: edits saved in render.json only after every preset was planned,
// the summary, the checks and the advice.
#include <gtest/gtest.h>

#include <fstream>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/errors/ToolError.h"
#include "StudioFixture.h"

namespace clipmoor {
namespace {

using testing::fileDigest;
using testing::StudioFixture;
using testing::tapLog;

JSONValue args(const char* text) {
    return JSONValue::parse(text);
}

// Returns the ToolError so that a test can check its code and hint. If the call succeeds the code
// is "none", which fails the comparison without ending the test; other exception types pass
// through.
ToolError thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const ToolError& error) {
        return error;
    }
    return ToolError("none", "");
}

// A missing key records a failure and yields a static null, so the test can go on with a valid
// reference. ASSERT cannot be used in a function that returns a value. A found value is returned
// by reference into the given object, which must outlive it.
const JSONValue& renderAt(const JSONValue& object, const char* key) {
    static const JSONValue missing;
    const JSONValue* value = object.get(key);
    EXPECT_TRUE(value) << key;
    return value ? *value : missing;
}

// Each test gets its own fixture with one take. Calls within a test share it, so a later render
// starts from the render.json that earlier ones saved, and their order matters.
class RenderToolTest : public ::testing::Test {
  protected:
    void SetUp() override { directory = fixture.addTake("demo", tapLog("take-1", 4)); }
    std::filesystem::path renderFile() const { return directory / "render.json"; }
    JSONValue render(const char* text) { return fixture.call("render", args(text)); }

    StudioFixture fixture;
    std::filesystem::path directory;
};

TEST_F(RenderToolTest, AFirstRenderPlansAndSavesTheDefaultPresets) {
    const JSONValue result = render(R"({"take_id": "take-1"})");
    const JSONValue::Object& object = *result.asObject();
    for (const char* key :
         {"ok",          "take_id", "render", "duration_s", "raw_duration_s", "cuts",  "pacing",
          "speed",       "style",   "zooms",  "captions",   "audio",          "cards", "redact",
          "redact_auto", "length",  "remove", "cut",        "checks",         "next"})
        EXPECT_TRUE(object.contains(key)) << key;
    // Together with the loop above, the count makes the key set exact: these 20 names and no
    // other. Unset parts such as cards and length are present as null.
    EXPECT_EQ(object.size(), 20u);
    EXPECT_EQ(renderAt(result, "render"), JSONValue(renderFile().string()));
    EXPECT_EQ(renderAt(result, "pacing"), JSONValue("smart"));
    EXPECT_EQ(renderAt(result, "raw_duration_s"), JSONValue(12.0));
    EXPECT_TRUE(renderAt(result, "length").isNull());
    EXPECT_TRUE(renderAt(result, "cards").isNull());
    EXPECT_TRUE(renderAt(result, "redact").isNull());
    EXPECT_TRUE(renderAt(result, "redact_auto").isNull());
    EXPECT_EQ(renderAt(result, "remove"), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(renderAt(result, "audio"),
              JSONValue("silent (no music or audio segments; App Previews get a silent stereo track)"));
    EXPECT_EQ(renderAt(result, "next"),
              JSONValue("export with the presets you need (same take_id); the checks above say "
                        "what would be blocked."));
    const auto& checks = *renderAt(result, "checks").asArray();
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(*checks[0].get("preset"), JSONValue("app_preview_iphone"));
    EXPECT_TRUE(checks[0].get("duration_s")->numberValue());
    // The top-level duration is that of the first preset.
    EXPECT_EQ(renderAt(result, "duration_s"), *checks[0].get("duration_s"));

    // Reading the file back shows that the defaults were written out, not just used for this
    // answer.
    const RenderDocument saved =
        DocumentCoding::readRenderDocument(renderFile(), DocumentCoding::renderMigrations());
    EXPECT_EQ(saved.presets, (std::vector<std::string>{"app_preview_iphone", "x_16x9", "tiktok_9x16"}));
    EXPECT_EQ(saved.pacing, "smart");
    EXPECT_FALSE(saved.updatedAt.empty());
}

TEST_F(RenderToolTest, RefusalsLeaveTheSavedDocumentAsItWas) {
    // Saves a document for the refusals to leave alone; its digest is compared after each case
    // below.
    render(R"({"take_id": "take-1", "presets": ["x_16x9"], "redact": [{"rect": [0, 0, 100, 40]}]})");
    const std::string before = fileDigest(renderFile());
    struct Case {
        const char* arguments;
        const char* code;
        std::string hint;  // empty: only the code is checked
    };
    const std::string length = "length_s must be between 1 and 600 seconds (0 clears the target).";
    // The rect [-50, -50, 40, 40] ends at -10, -10, so no part of it touches the screen; a 60 by
    // 60 one at the same corner reaches 10, 10 and is accepted in a later test. A file name of two
    // spaces counts as empty.
    const Case cases[] = {
        {R"({"take_id": "take-1", "length_s": 0.5})", "bad_request", length},
        {R"({"take_id": "take-1", "length_s": 600.5})", "bad_request", length},
        {R"({"take_id": "take-1", "length_s": -1})", "bad_request", length},
        {R"({"take_id": "take-1", "redact": [{"rect": [-50, -50, 40, 40]}]})", "bad_request",
         "redact[0].rect lies outside the recorded 390x844 points; use the @x,y,w,h numbers observe lists "
         "for the "
         "element."},
        {R"({"take_id": "take-1", "slow_mo": [5]})", "bad_request",
         "slow_mo: the take has no step 5 (steps are numbered from 1)."},
        {R"({"take_id": "take-1", "slow_mo": [0]})", "bad_request",
         "slow_mo: the take has no step 0 (steps are numbered from 1)."},
        {R"({"take_id": "take-1", "cut": "both"})", "bad_request", "cut must be shared or per_preset."},
        {R"({"take_id": "take-1", "presets": ["x_16x9", "nope"]})", "bad_request", ""},
        {R"({"take_id": "take-1", "audio": [{"file": "  ", "step": 1}]})", "bad_request",
         "audio[0].file is empty."},
        {R"({"take_id": "take-1", "music": {"file": "/nowhere/theme.m4a"}})", "not_found",
         "music.file: no file at /nowhere/theme.m4a."},
        // Planning fails on the second preset only: a caption look is checked when a plan is built.
        {R"({"take_id": "take-1", "presets": ["x_16x9", "tiktok_9x16"], "style": {"background": "nope"}})",
         "bad_request", ""},
        {R"({"take_id": "take-1", "pacing": "fast"})", "bad_request",
         "Unknown pacing \"fast\"; use smart or off."},
    };
    for (const Case& c : cases) {
        const ToolError error = thrown([&] { render(c.arguments); });
        EXPECT_EQ(error.code, c.code) << c.arguments << " → " << error.hint;
        if (!c.hint.empty()) {
            EXPECT_EQ(error.hint, c.hint) << c.arguments;
        }
        // This also holds for the case whose first preset plans without error, so nothing may be
        // saved until the last preset has passed.
        EXPECT_EQ(fileDigest(renderFile()), before) << c.arguments;
    }
}

TEST_F(RenderToolTest, ANewerOrBrokenRenderDocumentIsReportedAndKept) {
    // The first text is complete JSON with schema version 99; the second breaks off before a
    // value, so it cannot be parsed at all.
    const std::vector<std::string> texts{
        R"({"schema_version": 99, "take_id": "take-1", "presets": [], "updated_at": "", "captions": []})",
        R"({"schema_version": 4, "take_id": )",
    };
    for (const std::string& text : texts) {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the digest is taken.
        std::ofstream(renderFile()) << text;
        const std::string before = fileDigest(renderFile());
        const ToolError error = thrown([&] { render(R"({"take_id": "take-1", "presets": ["x_16x9"]})"); });
        // Any ToolError will do here; its code is not fixed.
        EXPECT_NE(error.code, "none") << text;
        EXPECT_EQ(fileDigest(renderFile()), before) << text;
    }
}

TEST_F(RenderToolTest, AcceptedTargetsAndTheLengthReport) {
    // Both ends of the allowed range are accepted. 600 has to come last, because it stays saved
    // and the next render, which gives no length_s, relies on it.
    for (const char* target : {"1", "600"}) {
        const std::string arguments =
            R"({"take_id": "take-1", "presets": ["x_16x9"], "length_s": )" + std::string(target) + "}";
        const JSONValue result = fixture.call("render", args(arguments.c_str()));
        EXPECT_TRUE(renderAt(result, "length").asObject()) << target;
    }
    // 600 s cannot be met by a 12-s take: the report says so, and so does the advice.
    const JSONValue missed = render(R"({"take_id": "take-1"})");
    EXPECT_EQ(*renderAt(missed, "length").get("met"), JSONValue(false));
    EXPECT_TRUE(renderAt(missed, "next").asString()->starts_with("The cut misses length_s"));

    // 0 is not out of range but removes the saved target, so length goes back to null.
    const JSONValue cleared = render(R"({"take_id": "take-1", "length_s": 0})");
    EXPECT_TRUE(renderAt(cleared, "length").isNull());
}

TEST_F(RenderToolTest, PresetsCutModeAndSavedEdits) {
    // The same preset twice is planned twice.
    const JSONValue twice = render(R"({"take_id": "take-1", "presets": ["x_16x9", "x_16x9"]})");
    EXPECT_EQ(renderAt(twice, "checks").asArray()->size(), 2u);
    EXPECT_EQ(renderAt(twice, "cut"), JSONValue("shared"));

    // An App Preview's 15-30 s against a target of 40 s: the presets get their own windows.
    const JSONValue split = render(R"({"take_id": "take-1", "presets": ["app_preview_iphone", "x_16x9"],
                                       "length_s": 40})");
    EXPECT_EQ(renderAt(split, "cut"), JSONValue("per_preset"));
    // Asked for by name, the mode holds even with one preset and no target, where the first render
    // above came out as shared.
    const JSONValue perPreset = render(R"({"take_id": "take-1", "presets": ["x_16x9"], "cut": "per_preset",
                                           "length_s": 0})");
    EXPECT_EQ(renderAt(perPreset, "cut"), JSONValue("per_preset"));

    // [] means the default presets again; redact [] and remove [] clear what was saved.
    render(R"({"take_id": "take-1", "redact": [{"rect": [-50, -50, 60, 60], "style": "solid"}],
               "remove": [{"step": 2}]})");
    // This call names neither redact nor remove, so both come from the saved document. The region
    // overlaps the screen by just 10 by 10 points, yet the text gives the rect as entered, not
    // clipped.
    const JSONValue kept = render(R"({"take_id": "take-1", "cut": "shared"})");
    EXPECT_EQ(renderAt(kept, "redact"), JSONValue::array({"solid @-50,-50,60,60, whole take"}));
    const auto& removed = *renderAt(kept, "remove").asArray();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(*removed[0].get("steps_removed"), JSONValue::array({2}));
    const JSONValue cleared = render(R"({"take_id": "take-1", "presets": [], "redact": [], "remove": []})");
    // Cleared redactions read as null, while cleared removals read as an empty array.
    EXPECT_TRUE(renderAt(cleared, "redact").isNull());
    EXPECT_EQ(renderAt(cleared, "remove"), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(renderAt(cleared, "checks").asArray()->size(), 3u);
}

TEST_F(RenderToolTest, ADocumentWithoutPacingReadsAsOff) {
    RenderDocument document = RenderDocument::defaultFor("take-1");
    // A first render saves smart pacing, so the field is taken out here and the file written
    // without the tool, to get a document that lacks it.
    document.pacing.reset();
    document.presets = {"x_16x9"};
    DocumentCoding::writeJSON(document, renderFile());
    EXPECT_EQ(renderAt(render(R"({"take_id": "take-1"})"), "pacing"), JSONValue("off"));
}

TEST_F(RenderToolTest, PrivateTextIsScannedOnceAndReported) {
    const JSONValue first = render(R"({"take_id": "take-1", "presets": ["x_16x9"], "redact_auto": {}})");
    // An empty redact_auto object turns the scan on with the four kinds listed below. Finding
    // nothing gives an empty object for found, not null.
    EXPECT_EQ(fixture.scans(), 1);
    const JSONValue& report = renderAt(first, "redact_auto");
    EXPECT_EQ(*report.get("kinds"), JSONValue::array({"api_key", "card", "email", "phone"}));
    EXPECT_EQ(*report.get("found"), JSONValue(JSONValue::Object{}));

    // Changing just the style needs no new scan, so the count stays at 1.
    render(R"({"take_id": "take-1", "redact_auto": {"style": "solid"}})");
    EXPECT_EQ(fixture.scans(), 1);
    // An empty kinds list switches the feature off, and the report goes back to null.
    const JSONValue off = render(R"({"take_id": "take-1", "redact_auto": {"kinds": []}})");
    EXPECT_TRUE(renderAt(off, "redact_auto").isNull());
    render(R"({"take_id": "take-1", "redact_auto": {"kinds": ["email"]}})");
    // Asking for email after that scans again; 2 is the total over the whole test.
    EXPECT_EQ(fixture.scans(), 2);
}

}  // namespace
}  // namespace clipmoor
