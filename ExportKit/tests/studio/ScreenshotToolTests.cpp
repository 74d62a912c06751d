// Stills of a real (ffmpeg-made) take through the screenshot tool: which presets, how many shots, the
// names, the argument errors, and the pure choices (bundles, default headlines, distinct frames).
#include <gtest/gtest.h>

#include <fstream>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/ImageInfo.h"
#include "ExportKit/stills/ImageValidator.h"
#include "MediaIO/Stills.h"
#include "StillFixtures.h"
#include "StudioFixture.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::StudioFixture;
using testing::tapLog;

// Runs the screenshot tool through a studio fixture against real takes and checks both the
// returned JSON and the image files on disk. The fixture class gives its tests a fresh three-step
// take named take-1, and the tests read stills back from that take's folder or from a folder named
// in the call. The standalone tests after it build their own fixture to inject an icon lookup or a
// still validator, or call the studio's static choice functions with no take on disk. One pattern
// recurs: a bad argument throws a ToolError, while a still that cannot be made is recorded in its
// own entry of the result.
class ScreenshotToolTest : public ::testing::Test {
  protected:
    // The returned folder is where the take's document and its default exports live, so tests
    // build expected paths from it instead of asking the tool.
    void SetUp() override { folder_ = fixture_.addTake("demo", tapLog("take-1", 3)); }

    JSONValue call(const std::string& json) { return fixture_.call("screenshot", JSONValue::parse(json)); }

    // Returns the error so that a test can compare its code and hint. Only ToolError is caught;
    // another exception type escapes and fails the test by itself.
    ToolError failure(const std::string& json) {
        try {
            call(json);
        } catch (const ToolError& error) {
            return error;
        }
        // A call that unexpectedly succeeds is a non-fatal failure, so a table of cases carries
        // on. The placeholder code "none" then fails the caller's comparison too.
        ADD_FAILURE() << "no error for " << json;
        return ToolError("none", "");
    }

    StudioFixture fixture_;
    fs::path folder_;
};

// The value must be a JSON array, because the pointer is dereferenced unchecked. An item that is
// not a string becomes "?", which shows up as a mismatch in the comparison instead of throwing.
std::vector<std::string> screenshotTexts(const JSONValue& list) {
    std::vector<std::string> out;
    for (const JSONValue& item : *list.asArray())
        out.push_back(item.stringValue().value_or("?"));
    return out;
}

TEST_F(ScreenshotToolTest, DefaultsMakeThePrimaryPresetFromEveryStepAtItsExactSize) {
    const JSONValue result = call(R"({"take_id": "take-1"})");
    EXPECT_EQ(result.get("ok")->boolValue(), true);
    EXPECT_EQ(result.get("preset")->stringValue(), "appstore_screenshot_iphone_69");
    const fs::path out = folder_ / "exports" / "screenshots";
    const std::vector<std::string> files = screenshotTexts(*result.get("files"));
    ASSERT_EQ(files.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        // With several shots of one preset the name ends in a two-digit number counted from 1, so
        // three steps give -01, -02 and -03. A single shot has no number, as the tests with one
        // time or a card preset show.
        const fs::path file = out / ("take-1-appstore_screenshot_iphone_69-0" + std::to_string(n) + ".png");
        EXPECT_EQ(files[static_cast<std::size_t>(n - 1)], file.string());
        const ImageInfo info = ImageInfo::read(file);
        const ScreenshotPreset preset = ScreenshotPreset::named("appstore_screenshot_iphone_69");
        EXPECT_EQ(info.width, preset.width);
        EXPECT_EQ(info.height, preset.height);
        EXPECT_FALSE(info.hasAlpha);
    }
    // The reported size is worked out from the 390 × 844 recording, since a preset's size can
    // depend on the shape of what was recorded.
    EXPECT_EQ(result.get("size")->stringValue(),
              ScreenshotPreset::named("appstore_screenshot_iphone_69").size(390, 844).text());
    EXPECT_EQ(result.get("at_ms")->asArray()->size(), 3u);
    // Only finished stills are left in the folder.
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

// The single preset comes first and the list follows, with repeats dropped: og_image plus
// [producthunt_thumbnail, og_image] gives two images, og_image and then producthunt_thumbnail.
TEST_F(ScreenshotToolTest, PresetsAreOrderedOnceAndASingleFailureIsRecordedNotThrown) {
    const fs::path out = fixture_.home() / "stills";
    // A still kept by an earlier call survives this call's failure of the same preset.
    fs::create_directories(out);
    const fs::path earlier = out / "take-1-producthunt_thumbnail.png";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool runs.
    std::ofstream(earlier) << "an earlier still";
    // The tilde resolves to the fixture's home, which is why the stills are looked for under
    // home() / "stills". The spelling "jpg" is accepted in lower case and also becomes the file's
    // extension.
    const JSONValue result = call(R"({"take_id": "take-1", "out_dir": "~/stills", "preset": "og_image",
        "presets": ["producthunt_thumbnail", "og_image"], "format": "jpg", "style": "marketing"})");
    // One failed preset is enough to make ok false, even though the other still was made and is
    // listed in files.
    EXPECT_EQ(result.get("ok")->boolValue(), false);
    EXPECT_EQ(result.get("preset")->stringValue(), "og_image");
    EXPECT_EQ(screenshotTexts(*result.get("files")),
              std::vector<std::string>{(out / "take-1-og_image.jpg").string()});
    const JSONValue::Array& images = *result.get("images")->asArray();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].get("preset")->stringValue(), "og_image");
    EXPECT_EQ(images[0].get("error"), nullptr);
    EXPECT_EQ(ImageInfo::read(out / "take-1-og_image.jpg").type, "public.jpeg");
    // The icon tile has no icon anywhere: its own error, no file, the call goes on.
    EXPECT_EQ(images[1].get("preset")->stringValue(), "producthunt_thumbnail");
    EXPECT_TRUE(images[1].get("file")->isNull());
    EXPECT_NE(images[1].get("error")->stringValue()->find("needs the app icon"), std::string::npos);
    // This still failed before anything was drawn, so there are no image facts to report. A still
    // refused by validation does carry them.
    EXPECT_EQ(images[1].get("image"), nullptr);
    std::ifstream kept(earlier);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier still");
}

TEST_F(ScreenshotToolTest, TimesBeyondTenAreReportedButNotDrawn) {
    // Builds twelve times 800 ms apart, from 500.05 to 9300.05. The extra hundredths show that
    // times are reported to one decimal: 500.05 comes back as 500.1 and 9300.05 as 9300.1.
    std::string times;
    for (int i = 0; i < 12; ++i)
        times += (i ? ", " : "") + std::to_string(500 + i * 800) + ".05";
    const JSONValue result =
        call(R"({"take_id": "take-1", "preset": "appstore_screenshot_iphone_63", "at_ms": [)" + times + "]}");
    // Ten is the limit on drawn stills, not on reported times, so at_ms keeps the last two entries
    // although no files match them.
    EXPECT_EQ(result.get("files")->asArray()->size(), 10u);
    const JSONValue::Array& at = *result.get("at_ms")->asArray();
    ASSERT_EQ(at.size(), 12u);
    EXPECT_EQ(at[0].numberValue(), 500.1);
    EXPECT_EQ(at[11].numberValue(), 9300.1);
}

TEST_F(ScreenshotToolTest, RefusedArgumentsWriteNothing) {
    struct Case {
        const char* arguments;
        const char* code;
        const char* hint;
    };
    // A null hint means that only the code is checked. The format is matched by case, so "JPG" is
    // refused where "jpg" passes, and an empty at_ms is an error here, not a request for the
    // default moments.
    const Case cases[] = {
        {R"({"take_id": "take-1", "style": "fancy"})", "bad_request", "style must be raw or marketing."},
        {R"({"take_id": "take-1", "format": "JPG"})", "bad_request", "format must be png or jpeg."},
        {R"({"take_id": "take-1", "format": "gif"})", "bad_request", "format must be png or jpeg."},
        {R"({"take_id": "take-1", "bundle": "press"})", "bad_request", "bundle must be app_store or launch."},
        {R"({"take_id": "take-1", "at_ms": []})", "bad_request", "The take has no frames to capture."},
        {R"({"take_id": "take-1", "background": "nope"})", "bad_request", nullptr},
        {R"({"take_id": "take-1", "preset": "poster"})", "bad_request", nullptr},
        {R"({"take_id": "take-1", "out_dir": "relative/stills"})", "bad_request", nullptr},
        {R"({"take_id": "take-1", "preset": "producthunt_thumbnail", "icon": "icon.png"})", "bad_request",
         nullptr},
        {R"({"take_id": "take-9"})", "not_found", nullptr},
    };
    for (const Case& c : cases) {
        const ToolError error = failure(c.arguments);
        EXPECT_EQ(error.code, c.code) << c.arguments;
        if (c.hint) {
            EXPECT_EQ(error.hint, c.hint) << c.arguments;
        }
    }
    // A call with default arguments writes its first still to this path, so its absence shows that
    // the refusals came before any output.
    EXPECT_FALSE(
        fs::exists(folder_ / "exports" / "screenshots" / "take-1-appstore_screenshot_iphone_69-01.png"));
}

// How many of a grid of sample points differ clearly from the still's centre.
int unlikeCentre(const fs::path& file) {
    // Samples a 9 × 9 grid from 10% to 90% of each side, leaving out the edges. The middle point
    // is the centre itself and never counts, so the result runs from 0 for a flat picture to 80.
    const Bitmap still = Stills::decode(file);
    const stilltest::Colour centre = stilltest::at(still, still.width() / 2.0, still.height() / 2.0);
    int unlike = 0;
    for (int i = 1; i < 10; ++i) {
        for (int j = 1; j < 10; ++j) {
            if (!stilltest::near(stilltest::at(still, still.width() * i / 10.0, still.height() * j / 10.0),
                                 centre, 8))
                ++unlike;
        }
    }
    return unlike;
}

// Draws the same moment twice into the same file, first without a document and then with one that
// covers the whole screen. One requested time means one still, hence the name without a number.
TEST_F(ScreenshotToolTest, StillsHideTheDocumentsRegionsBeforeDrawing) {
    const std::string arguments =
        R"({"take_id": "take-1", "preset": "appstore_screenshot_iphone_63", "at_ms": [2000]})";
    const fs::path still = folder_ / "exports" / "screenshots" / "take-1-appstore_screenshot_iphone_63.png";
    call(arguments);
    // This must hold before the second half means anything: if the plain picture were already
    // flat, finding no differences after redaction would prove nothing.
    ASSERT_GT(unlikeCentre(still), 20);

    RenderDocument document = RenderDocument::defaultFor("take-1");
    // The rectangle is in the recording's own 390 × 844 coordinates, and leaving both time limits
    // empty makes it apply at the requested 2000 ms. A solid fill leaves no detail for the grid to
    // find.
    document.redact = std::vector<RedactRegion>{RedactRegion{
        .rect = Rect{0, 0, 390, 844}, .fromMs = {}, .toMs = {}, .style = RedactRegion::Style::solid}};
    DocumentCoding::writeJSON(document, folder_ / "render.json");
    const JSONValue result = call(arguments);
    EXPECT_EQ(result.get("ok")->boolValue(), true);
    EXPECT_EQ(unlikeCentre(still), 0);
}

TEST(DesktopAppStillsTest, TheIconTileOfADesktopAppUsesItsInstalledIcon) {
    // The icon callback keeps a reference to this list, so it is declared before the fixture and
    // outlives it. It records each lookup in order for the final check.
    std::vector<std::string> asked;
    StudioFixture fixture(
        StudioFixture::Options{.musicBase = {},
                               .frames = {},
                               .wrapSink = {},
                               .desktopIcon = [&asked](const FlowTarget& target) -> std::optional<Bitmap> {
                                   asked.push_back(target.bundleId.value_or("-"));
                                   if (target.bundleId == "org.example.App")
                                       return stilltest::solid(512, 512, {200, 30, 30});
                                   return std::nullopt;
                               }});
    const std::pair<const char*, const char*> takes[] = {{"take-app", "org.example.App"},
                                                         {"take-none", "org.example.None"}};
    // Both takes get a fresh macOS target in place of the one from tapLog, so they differ in id
    // and bundle id and only the first has an icon to find.
    for (const auto& [take, id] : takes) {
        TakeLog log = tapLog(take, 2);
        log.target = FlowTarget{};
        log.target.kind = TargetKind::macos;
        log.target.bundleId = id;
        fixture.addTake("desk", log);
    }
    auto thumbnail = [&](const std::string& take) {
        return fixture.call("screenshot",
                            JSONValue::parse(R"({"take_id": ")" + take +
                                             R"(", "presets": ["producthunt_thumbnail", "og_image"]})"));
    };

    const JSONValue found = thumbnail("take-app");
    EXPECT_EQ(found.get("ok")->boolValue(), true);
    // Files follow the order of the requested presets, so the first one is the icon tile. Its
    // centre must show the red that the callback supplied.
    const fs::path file = *found.get("files")->asArray()->front().stringValue();
    const Bitmap still = Stills::decode(file);
    EXPECT_TRUE(
        stilltest::near(stilltest::at(still, still.width() / 2.0, still.height() / 2.0), {200, 30, 30}));

    // No installed icon: that tile fails with the composer's hint, the other still is made.
    const JSONValue missing = thumbnail("take-none");
    EXPECT_EQ(missing.get("ok")->boolValue(), false);
    const JSONValue::Array& images = *missing.get("images")->asArray();
    EXPECT_NE(images[0].get("error")->stringValue()->find("needs the app icon"), std::string::npos);
    EXPECT_EQ(images[1].get("error"), nullptr);
    // Looked up once per call, and only for the tile.
    EXPECT_EQ(asked, (std::vector<std::string>{"org.example.App", "org.example.None"}));
}

TEST(StillValidationTest, ARejectedStillLeavesNoFileAndKeepsTheEarlierGoodOne) {
    // The validator holds this flag by reference, so one fixture can first make a good still and
    // then refuse the following ones.
    bool reject = false;
    StudioFixture fixture(StudioFixture::Options{
        .musicBase = {},
        .frames = {},
        .wrapSink = {},
        .desktopIcon = {},
        .validateStill = [&reject](const ImageInfo& info, const ScreenshotPreset& preset) {
            // The real validator runs first, so the first call is judged normally. The test only
            // adds a failure on top when the flag is set.
            ValidationReport report = ImageValidator::validate(info, preset);
            if (reject)
                report.failures.push_back({"file_too_large", "Refused by the test."});
            return report;
        }});
    const fs::path take = fixture.addTake("demo", tapLog("take-1", 3));
    const fs::path out = take / "exports" / "screenshots";
    auto call = [&](const char* presets) {
        return fixture.call(
            "screenshot",
            JSONValue::parse(std::string(R"({"take_id": "take-1", "presets": )") + presets + "}"));
    };

    ASSERT_EQ(call(R"(["og_image"])").get("ok")->boolValue(), true);
    const fs::path earlier = out / "take-1-og_image.png";
    // The digest is taken before the refused call, so a rewrite with different bytes would be
    // noticed even if the name stayed the same.
    const std::string digest = testing::fileDigest(earlier);

    reject = true;
    // The two presets cover both situations: og_image already has a good still that must survive,
    // and linkedin_card has none and must not gain one.
    const JSONValue result = call(R"(["og_image", "linkedin_card"])");
    EXPECT_EQ(result.get("ok")->boolValue(), false);
    EXPECT_TRUE(result.get("files")->asArray()->empty());
    for (const JSONValue& image : *result.get("images")->asArray()) {
        EXPECT_EQ(image.get("error")->stringValue(), "validation_failed");
        EXPECT_TRUE(image.get("file")->isNull());
        EXPECT_EQ(image.get("validation")->get("passed")->boolValue(), false);
        EXPECT_NE(image.get("image"), nullptr);  // the facts it was judged on
    }
    // The earlier still is untouched, the new one never appears, no pending file is left.
    EXPECT_EQ(testing::fileDigest(earlier), digest);
    // Listing the whole folder also catches leftovers under unexpected names. With a single
    // expected entry, the unspecified directory order does not matter.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"take-1-og_image.png"});
}

TEST(StillChoicesTest, BundlesFollowTheTarget) {
    FlowTarget phone;
    phone.device = "iPhone 15";
    FlowTarget mac;
    mac.kind = TargetKind::macos;
    auto ids = [](const std::vector<ScreenshotPreset>& presets) {
        std::vector<std::string> out;
        for (const ScreenshotPreset& preset : presets)
            out.push_back(preset.id);
        return out;
    };
    EXPECT_EQ(ids(MediaStudio::bundleStillRequests("app_store", phone, false)),
              (std::vector<std::string>{"appstore_screenshot_iphone_63", "appstore_screenshot_iphone_69"}));
    EXPECT_EQ(ids(MediaStudio::bundleStillRequests("app_store", mac, false)),
              std::vector<std::string>{"appstore_screenshot_mac"});
    // Here the test fixes no list of ids, only the rule that whatever is chosen must fit a Mac
    // target.
    for (const ScreenshotPreset& preset : MediaStudio::bundleStillRequests("app_store", mac, true))
        EXPECT_TRUE(preset.fits(mac)) << preset.id;
    // Only the two ends of the launch bundle are fixed, so presets can be added between them
    // without touching this test.
    const auto launch = ids(MediaStudio::bundleStillRequests("launch", phone, true));
    EXPECT_EQ(launch.front(), "producthunt_gallery");
    EXPECT_EQ(launch.back(), "square_card");
    // Bundle names are matched by case, and an unknown one throws instead of giving an empty list.
    EXPECT_THROW(MediaStudio::bundleStillRequests("App_Store", phone, false), ToolError);
}

TEST(StillChoicesTest, DefaultHeadlineFollowsTheStepShownAndItsEdits) {
    const TakeLog log = tapLog("take-1", 3);  // steps at 1000, 4500, 8000 ms
    RenderDocument document = RenderDocument::defaultFor("take-1");
    // Steps count from 0, so step 1 is the one at 4500 ms and step 2 the one at 8000 ms. Hiding
    // wins over text: "Gone" must never become a headline.
    document.captions = {CaptionEdit{.step = 1, .text = std::string("Renamed"), .hidden = std::nullopt},
                         CaptionEdit{.step = 2, .text = std::string("Gone"), .hidden = true}};
    struct Case {
        double atMs;
        std::optional<std::string> headline;
    };
    // The headline comes from the latest step reached, with 1 ms of slack. 3000 falls between
    // steps 0 and 1 and keeps step 0's text, while 4499 already counts as step 1.
    const Case cases[] = {
        {0, "Tap button 1"},     // before every step: the first
        {3000, "Tap button 1"},  // no edit
        {4499, "Renamed"},       // within 1 ms of the step
        {9000, std::nullopt},    // hidden
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaStudio::defaultHeadline(log, document, c.atMs), c.headline) << c.atMs;
    // With no steps there is nothing to take a headline from, whatever captions the document
    // holds.
    EXPECT_EQ(MediaStudio::defaultHeadline(tapLog("take-2", 0), document, 0), std::nullopt);
}

TEST(StillChoicesTest, DistinctFramesSkipNearRepeatsOfTheLastKeptOne) {
    FrameDiff::Thumbnail black{};
    FrameDiff::Thumbnail white;
    white.fill(255);
    FrameDiff::Thumbnail speck = black;
    speck[0] = 255;  // 1 of 4096 pixels: under the threshold
    FrameDiff::Thumbnail spot = black;
    for (std::size_t i = 0; i < 13; ++i)
        spot[i] = 255;  // 13 of 4096: just over it
    // The result holds indices into the input. Speck (1) is too close to black and the second
    // white (5) repeats the first, so both are dropped. The missing thumbnail (2) cannot be
    // compared and is kept.
    EXPECT_EQ(MediaStudio::distinctFrames({black, speck, std::nullopt, spot, white, white}),
              (std::vector<std::size_t>{0, 2, 3, 4}));
    EXPECT_EQ(MediaStudio::distinctFrames({}), std::vector<std::size_t>{});
}

}  // namespace
}  // namespace clipmoor
