/*
 * Sends render documents through the JSON encoder and decoder and compares either the exact text
 * written or the value read back. Whole documents enter as text through one helper that hands over
 * the migrations, and bad ones are expected to fail with ToolError; a single part such as a zoom
 * is decoded directly and fails with JSONDecodingError. The remaining tests work on values built
 * in memory: identity strings, time range arithmetic and the merging of manual and automatic
 * redaction. The tests share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/errors/ToolError.h"

namespace clipmoor {
namespace {

RenderDocument decodeCurrent(const std::string& text) {
    return DocumentCoding::decodeRenderDocument(text, "render.json", DocumentCoding::renderMigrations());
}

// Holds the keys that RequiredKeys takes away one by one, so a failure there comes from the key
// under test. It leaves out pacing, which may be absent, and gives an empty style, which is enough
// because the style's own keys have defaults.
const char* minimal =
    R"({"schema_version":4,"take_id":"t","style":{},"captions":[],"presets":[],"updated_at":""})";

// Compares text rather than values, so a renamed key, a changed default or an unset list written
// as null or [] shows up, which a round trip could hide.
TEST(RenderDocument, DefaultDocumentHoldsExactlyItsKeys) {
    EXPECT_EQ(
        json::encodeText(RenderDocument::defaultFor("take-1")),
        R"({"captions":[],"pacing":"smart","presets":[],"schema_version":4,"style":{"background":"aurora",)"
        R"("captions":true,"cursor":true,"frame":"auto","touches":true,"zoom":"default"},"take_id":"take-1",)"
        R"("updated_at":""})");
}

// Catches style keys without their defaults, and a decoder that invents a pacing.
TEST(RenderDocument, EmptyStyleReadsAsDefaultsAndPacingStaysAbsent) {
    RenderDocument read = decodeCurrent(minimal);
    EXPECT_EQ(read.style, RenderStyle{});
    EXPECT_FALSE(read.pacing);
    // Writing the document back must not add the key either, or a read and a save would turn "no
    // pacing" into a choice.
    EXPECT_FALSE(json::encode(read).get("pacing"));
    // Covers three cases at once: a replaced value, a false that must not fall back to the default
    // true, and a null that reads like an absent key, so frame becomes "auto".
    JSONValue styled = JSONValue::parse(minimal).setting(
        "style", JSONValue::object({{"background", "mesh"}, {"cursor", false}, {"frame", nullptr}}));
    read = decodeCurrent(styled.encode());
    EXPECT_EQ(read.style, (RenderStyle{"mesh", "auto", "default", true, true, false}));
    // A value of the wrong type is an error, unlike null: it must not quietly turn into the
    // default.
    EXPECT_THROW(
        decodeCurrent(
            JSONValue::parse(minimal).setting("style", JSONValue::object({{"captions", "yes"}})).encode()),
        ToolError);
}

TEST(RenderDocument, RequiredKeys) {
    JSONValue document = JSONValue::parse(minimal);
    for (const char* key : {"take_id", "style", "captions", "presets", "updated_at"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(decodeCurrent(document.setting(key, std::nullopt).encode()), ToolError);
        EXPECT_THROW(decodeCurrent(document.setting(key, JSONValue()).encode()), ToolError);
    }
}

// Catches absent and empty lists collapsing into one another on a write and a read.
TEST(RenderDocument, AbsentAndEmptyListsStayDistinct) {
    RenderDocument document = RenderDocument::defaultFor("t");
    document.zooms = std::vector<ZoomBlock>{};
    document.speed = std::vector<SpeedSegment>{};
    document.slowMoSteps = std::vector<std::int64_t>{};
    document.remove = std::vector<RemoveRange>{};
    document.redact = std::vector<RedactRegion>{};
    document.texts = std::vector<TextCaption>{};
    document.audio = std::vector<AudioClip>{};
    RenderDocument read = decodeCurrent(json::encode(document).encode(true));
    EXPECT_EQ(read, document);
    // The opposite direction: a list that was never set must come back without a value, not as an
    // empty list.
    EXPECT_FALSE(decodeCurrent(json::encode(RenderDocument::defaultFor("t")).encode()).zooms);
}

TEST(RenderDocument, EveryFieldRoundTrips) {
    RenderDocument document = RenderDocument::defaultFor("take-9");
    document.trim = TimeRange{100, 9000};
    // The centre has at most three decimals because encoding rounds it to thousandths; a finer one
    // would not compare equal after the round trip.
    document.zooms = std::vector<ZoomBlock>{{120.4, 900, 2, Point{0.25, 0.5}, false, 3}};
    document.captions = {CaptionEdit{1, "Hi", true, CaptionStyle{"pill", {}, "l", {}, {}, "none"}}};
    document.screenshots = std::vector<double>{1.5, 3};
    document.presets = {"app_store", "x"};
    document.cut = "per_preset";
    document.speed = std::vector<SpeedSegment>{{150.9, 320, 2}};
    document.slowMoSteps = std::vector<std::int64_t>{2};
    document.music =
        MusicSettings{"calm", {}, 0.5, 0, 400, {}, false, -12, std::vector<VolumeRange>{{0, 10, 0.2}}};
    document.audio = std::vector<AudioClip>{{"/a.m4a", 2, {}, 10, 20, 0.8, 5, 6, false}};
    document.captionStyle = CaptionStyle{"bold", "top", "m", "heavy", "#FFFFFF", "#000000AA"};
    document.texts = std::vector<TextCaption>{{"Free", 10, 20, CaptionStyle{}}};
    document.titleCard = TextCard{"Title", "Sub", 3000};
    document.endCard = TextCard{"End", {}, {}};
    document.redact = std::vector<RedactRegion>{{Rect{1, 2, 3, 4}, 5, 6, RedactRegion::Style::solid}};
    document.redactAuto =
        AutoRedact{{SensitiveKind::email, SensitiveKind::apiKey},
                   RedactRegion::Style::pixelate,
                   std::vector<AutoRedact::Found>{{SensitiveKind::card, Rect{1, 1, 1, 1}, 0, 5}},
                   1};
    document.lengthS = 0;
    // Uses both forms of a removal, a time range and a whole step, since each must come back as
    // the form it was written in.
    document.remove = std::vector<RemoveRange>{RemoveRange::range(1, 2), RemoveRange::wholeStep(3)};
    document.updatedAt = "2025-01-31T09:15:00Z";
    RenderDocument read = decodeCurrent(json::encode(document).encode(true));
    EXPECT_EQ(read, document);
    EXPECT_EQ(read.lengthS, 0);
    read.updatedAt = "2025-01-31T09:15:01Z";
    EXPECT_NE(read, document) << "documents that differ only in their save time are unequal";
}

TEST(RenderDocument, ZoomsReadEnabledByDefaultAndWriteTheirCentreToAThousandth) {
    JSONValue zoom =
        JSONValue::parse(R"({"start_ms":1,"end_ms":2,"scale":2,"center":[0.5,0.5],"enabled":null})");
    ZoomBlock read = json::decode<ZoomBlock>(zoom);
    EXPECT_TRUE(read.enabled);
    EXPECT_FALSE(read.step);
    read.enabled = false;
    // 0.0625 is exact in binary, so it is a true tie at 62.5 thousandths: it goes up to 0.063,
    // where rounding half to even would give 0.062.
    read.center = Point{0.4567, 0.0625};
    EXPECT_EQ(json::encodeText(read),
              R"({"center":[0.457,0.063],"enabled":false,"end_ms":2,"scale":2,"start_ms":1})");
    // The negative tie shows that halves go away from zero: -62.5 thousandths becomes -63, where
    // adding a half and flooring would give -62.
    read.center = Point{-0.0625, 0.25};
    EXPECT_EQ(json::encode(read).get("center")->encode(), "[-0.063,0.25]");
    EXPECT_THROW(json::decode<ZoomBlock>(zoom.setting("center", std::nullopt)), JSONDecodingError);
    EXPECT_THROW(json::decode<ZoomBlock>(zoom.setting("scale", JSONValue("2"))), JSONDecodingError);
}

// Times are cut toward zero, not floored: 150.9 gives 150, -0.5 gives 0 and -10.7 gives -10, whose
// minus sign makes the double hyphen in "0--10". A zoom pairs its start with its step, and -1
// stands in for a missing step.
TEST(RenderDocument, SpeedSegmentAndZoomIdentities) {
    EXPECT_EQ((SpeedSegment{150.9, 320, 2}).id(), "150-320");
    EXPECT_EQ((SpeedSegment{-0.5, -10.7, 2}).id(), "0--10");
    EXPECT_EQ((ZoomBlock{120.4, 0, 1, {}, true, 3}).id(), "120-3");
    EXPECT_EQ((ZoomBlock{120.4, 0, 1, {}, true, std::nullopt}).id(), "120--1");
    // 1e300 fits no 64-bit integer, and C++ leaves such a conversion undefined, so a word takes
    // the number's place while the other half is still written.
    EXPECT_EQ((SpeedSegment{1e300, 2, 1}).id(), "invalid-2");
}

// A reversed range lasts 0, not -20, and the end belongs to the range: 30 is inside, 30.5 is not.
TEST(RenderDocument, TimeRangeDurationAndContainment) {
    EXPECT_EQ((TimeRange{10, 30}).durationMs(), 20);
    EXPECT_EQ((TimeRange{30, 10}).durationMs(), 0);
    EXPECT_TRUE((TimeRange{10, 30}).contains(30));
    EXPECT_FALSE((TimeRange{10, 30}).contains(30.5));
}

// Catches manual boxes and automatic regions in the wrong order, kinds not filtered, or an empty list
// where nothing is to be hidden.
TEST(RenderDocument, RedactionRegionsPutManualBoxesFirst) {
    RenderDocument document = RenderDocument::defaultFor("t");
    EXPECT_FALSE(document.redactionRegions());
    document.redact = std::vector<RedactRegion>{};
    // Kinds are chosen but nothing has been found yet; together with the empty manual list this
    // must still give no value.
    document.redactAuto = AutoRedact{{SensitiveKind::email}, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_FALSE(document.redactionRegions());

    RedactRegion box{Rect{0, 0, 5, 5}, std::nullopt, std::nullopt, RedactRegion::Style::solid};
    AutoRedact::Found e1{SensitiveKind::email, Rect{1, 1, 1, 1}, 10, 20};
    AutoRedact::Found p1{SensitiveKind::phone, Rect{2, 2, 2, 2}, 30, 40};
    AutoRedact::Found e2{SensitiveKind::email, Rect{3, 3, 3, 3}, 50, 60};
    document.redact = std::vector<RedactRegion>{box};
    // Email is listed twice to catch a merge that loops over the kinds and so returns each find
    // twice; the phone find is dropped because its kind is not listed.
    document.redactAuto = AutoRedact{{SensitiveKind::email, SensitiveKind::email},
                                     RedactRegion::Style::pixelate,
                                     std::vector<AutoRedact::Found>{e1, p1, e2},
                                     1};
    auto regions = document.redactionRegions();
    ASSERT_TRUE(regions);
    // The box keeps its missing times and solid style, while the finds follow in stored order with
    // their own times and the style of the automatic settings.
    EXPECT_EQ(*regions, (std::vector<RedactRegion>{box,
                                                   {e1.rect, 10.0, 20.0, RedactRegion::Style::pixelate},
                                                   {e2.rect, 50.0, 60.0, RedactRegion::Style::pixelate}}));
}

}  // namespace
}  // namespace clipmoor
