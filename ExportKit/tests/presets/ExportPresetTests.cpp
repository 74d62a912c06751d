/*
 * Checks the table of export presets and what is derived from it: codec and rate choices, file
 * names, output sizes and the duration several presets share. A preset is looked up by id and then
 * resolved with an optional codec and rate; the resolved copy holds the level, bitrate and file
 * name that belong to that choice. Expected values are written out in full, so a changed table row
 * needs a matching change here. Codec and family names are also turned into values, by raw string
 * and through JSON.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/presets/ExportPreset.h"

namespace clipmoor {
namespace {

// Returns the hint of the ToolError that the call throws and checks its code on the way, so the
// callers compare text alone. A call that throws nothing records a failure and gives an empty
// hint.
std::string hintOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
        return error.hint;
    }
    ADD_FAILURE() << "no error";
    return {};
}

// The order is part of the contract: the checks below pick rows by position (4 is appstore_header,
// 9 is tiktok_9x16, 13 is readme_gif), and the hint for an unknown id lists the ids in the same
// order.
TEST(ExportPreset, TableHoldsTheFourteenRowsInOrder) {
    const auto& all = ExportPreset::all();
    std::vector<std::string> ids;
    for (const auto& preset : all)
        ids.push_back(preset.id);
    EXPECT_THAT(ids, ::testing::ElementsAre("app_preview_iphone", "app_preview_iphone_55", "app_preview_ipad",
                                            "app_preview_mac", "appstore_header", "appstore_search_3x2",
                                            "x_16x9", "x_1x1", "x_9x16", "tiktok_9x16", "youtube_16x9",
                                            "linkedin_16x9", "linkedin_1x1", "readme_gif"));
    EXPECT_EQ(all[0].name, "App Preview \u2014 iPhone 6.9\"/6.5\"/6.3\"/6.1\"");
    EXPECT_THAT(all[2].displayTypes,
                ::testing::ElementsAre("IPAD_PRO_3GEN_129", "IPAD_PRO_3GEN_11", "IPAD_PRO_129", "IPAD_105"));
    const ExportPreset& header = all[4];
    EXPECT_EQ(header.width, 3840);
    EXPECT_EQ(header.height, 1646);
    // Level and bitrate in the table are those for 30 fps; resolving this preset at 60 fps gives
    // 52 and 80000000 instead.
    EXPECT_EQ(header.level, 51);
    EXPECT_EQ(header.bitrate, 40000000);
    EXPECT_EQ(header.duration, (SecondsRange{5, 30}));
    EXPECT_TRUE(header.decorated);
    EXPECT_EQ(all[9].safeArea, ExportPreset::verticalSafeArea);
    EXPECT_EQ(all[0].safeArea, (SafeArea{0.06, 0.12, 0.06, 0.06}));
    const ExportPreset& gif = all[13];
    EXPECT_EQ(gif.codec, VideoCodec::gif);
    EXPECT_FALSE(gif.audio);
    EXPECT_EQ(gif.fps, 15);
    EXPECT_EQ(gif.family, ExportPreset::Family::social);
    EXPECT_EQ(ExportPreset::named("x_9x16"), all[8]);
}

TEST(ExportPreset, UnknownIdsListEveryId) {
    // The id differs from a real one in its capitals alone, so lookup is case-sensitive. The hint
    // repeats the id as it was given.
    const std::string expected =
        "Unknown preset \"App_Preview_iPhone\"; use one of app_preview_iphone, app_preview_iphone_55, "
        "app_preview_ipad, app_preview_mac, appstore_header, appstore_search_3x2, x_16x9, x_1x1, x_9x16, "
        "tiktok_9x16, youtube_16x9, linkedin_16x9, linkedin_1x1, readme_gif (screenshots: the `screenshot` "
        "tool).";
    EXPECT_EQ(hintOf([] { ExportPreset::named("App_Preview_iPhone"); }), expected);
    EXPECT_THAT(hintOf([] { ExportPreset::named(""); }),
                ::testing::StartsWith("Unknown preset \"\"; use one of"));
}

TEST(ExportPreset, ResolvingCodecsAndRates) {
    // An empty codec or rate means that the caller did not ask for one and the preset's own
    // applies. An empty fileName marks a case that must fail.
    struct Case {
        std::string id;
        std::optional<VideoCodec> codec;
        std::optional<std::int64_t> fps;
        std::string fileName;  // empty: the request fails with `error`
        std::int64_t level = 0;
        std::int64_t bitrate = 0;
        std::string error;
    };
    // The file name gains a suffix just for what departs from the preset. Asking
    // app_preview_iphone for h264 at 30 fps adds nothing, while appstore_search_3x2 with hevc at
    // 60 becomes appstore_search_3x2-hevc-60fps.mp4. ProRes also changes the extension to .mov.
    const std::vector<Case> cases = {
        {"readme_gif", {}, {}, "readme_gif.gif", 0, 0, ""},
        {"readme_gif", VideoCodec::h264, {}, "", 0, 0, "readme_gif exports as gif, not h264."},
        {"x_16x9", VideoCodec::prores422HQ, {}, "", 0, 0, "x_16x9 exports as h264, hevc, not prores_422_hq."},
        {"app_preview_mac",
         VideoCodec::prores422HQ,
         {},
         "app_preview_mac-prores_422_hq.mov",
         40,
         11000000,
         ""},
        {"app_preview_mac", VideoCodec::hevc, {}, "app_preview_mac-hevc.mp4", 40, 11000000, ""},
        {"app_preview_ipad",
         VideoCodec::prores422HQ,
         {},
         "app_preview_ipad-prores_422_hq.mov",
         40,
         11000000,
         ""},
        {"app_preview_iphone", VideoCodec::h264, 30, "app_preview_iphone.mp4", 40, 11000000, ""},
        {"appstore_header", {}, 60, "appstore_header-60fps.mp4", 52, 80000000, ""},
        {"appstore_header", {}, 30, "appstore_header.mp4", 51, 40000000, ""},
        {"appstore_header", {}, 24, "", 0, 0, "appstore_header exports at 30 or 60 fps."},
        {"appstore_search_3x2", VideoCodec::hevc, 60, "appstore_search_3x2-hevc-60fps.mp4", 52, 32000000, ""},
        {"x_9x16", {}, 60, "x_9x16.mp4", 42, 14000000, ""},
        {"x_9x16", {}, 30, "", 0, 0, "x_9x16 exports at 60 fps."},
        {"linkedin_16x9", {}, 60, "", 0, 0, "linkedin_16x9 exports at 30 fps."},
        // Both wrong: the codec is reported first.
        {"x_9x16", VideoCodec::prores422HQ, 30, "", 0, 0, "x_9x16 exports as h264, hevc, not prores_422_hq."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ExportPreset preset = ExportPreset::named(c.id);
        if (c.fileName.empty()) {
            EXPECT_EQ(hintOf([&] { preset.resolved(c.codec, c.fps); }), c.error);
            continue;
        }
        const ExportPreset resolved = preset.resolved(c.codec, c.fps);
        EXPECT_EQ(resolved.fileName(), c.fileName);
        EXPECT_EQ(resolved.level, c.level);
        EXPECT_EQ(resolved.bitrate, c.bitrate);
        // Resolving keeps the id, so a result can still be traced to its table row.
        EXPECT_EQ(resolved.id, preset.id);
    }
}

TEST(ExportPreset, OutputFollowsLandscapeContentOnly) {
    const auto iphone = ExportPreset::named("app_preview_iphone");
    // Wide content turns the 886 by 1920 preset on its side, to 1920 by 886. Square content does
    // not count as landscape and keeps the upright size.
    EXPECT_EQ(iphone.output(1920, 886).width, 1920);
    EXPECT_EQ(iphone.output(1920, 886).height, 886);
    EXPECT_EQ(iphone.output(886, 1920).width, 886);
    EXPECT_EQ(iphone.output(500, 500).width, 886);
    const auto mac = ExportPreset::named("app_preview_mac");
    // This preset has a single orientation, so upright content still gets 1920 by 1080.
    EXPECT_EQ(mac.output(886, 1920), (PresetOutput{1920, 1080, 30, false, SafeArea{0.06, 0.12, 0.06, 0.06}}));
    // Wide content leaves the safe area for vertical video in place.
    const auto tiktok = ExportPreset::named("tiktok_9x16").output(1920, 1080);
    EXPECT_EQ(tiktok.safeArea, ExportPreset::verticalSafeArea);
    EXPECT_EQ(tiktok.fps, 60);
    EXPECT_TRUE(tiktok.decorated);
}

TEST(ExportPreset, CommonDurationIntersectsRanges) {
    auto p = [](const char* id) { return ExportPreset::named(id); };
    EXPECT_FALSE(commonDuration({}));
    // The shared range runs from the largest minimum to the smallest maximum: 15 to 30 seconds and
    // 5 to 30 seconds share 15 to 30.
    EXPECT_EQ(commonDuration({p("app_preview_iphone"), p("appstore_header")}), (SecondsRange{15, 30}));
    EXPECT_EQ(commonDuration({p("app_preview_iphone"), p("x_16x9")}), (SecondsRange{15, 30}));
    EXPECT_EQ(commonDuration({p("appstore_header"), p("linkedin_1x1")}), (SecondsRange{5, 30}));
    EXPECT_EQ(commonDuration({p("tiktok_9x16")}), (SecondsRange{1, 180}));
    ExportPreset late = p("x_16x9");
    // A range starting at 31 misses one that ends at 30, so there is no common duration. Starting
    // at 30 they touch, and since both ends are included, exactly 30 seconds remains.
    late.duration = {31, 40};
    EXPECT_FALSE(commonDuration({p("app_preview_iphone"), late}));
    late.duration = {30, 40};
    EXPECT_EQ(commonDuration({p("app_preview_iphone"), late}), (SecondsRange{30, 30}));
}

TEST(ExportPreset, CodecAndFamilyStrings) {
    // Each codec must survive the trip to its raw string and back, which fails if two codecs share
    // a string.
    for (VideoCodec codec : VideoCodecs::all)
        EXPECT_EQ(VideoCodecs::fromRawValue(VideoCodecs::rawValue(codec)), codec);
    // Raw strings are matched with their case. An unknown one gives an empty result here, whereas
    // decoding from JSON below throws.
    EXPECT_FALSE(VideoCodecs::fromRawValue("H264"));
    EXPECT_EQ(VideoCodecs::fourCC(VideoCodec::prores422HQ), "apch");
    EXPECT_EQ(VideoCodecs::fourCC(VideoCodec::hevc), "hvc1");
    EXPECT_EQ(ExportPresetFamily::fromRawValue("app_store_creative"), ExportPreset::Family::appStoreCreative);
    EXPECT_FALSE(ExportPresetFamily::fromRawValue("App_Preview"));
    EXPECT_EQ(json::decode<VideoCodec>(JSONValue("prores_422_hq")), VideoCodec::prores422HQ);
    EXPECT_EQ(json::encode(VideoCodec::hevc), JSONValue("hevc"));
    EXPECT_ANY_THROW(json::decode<VideoCodec>(JSONValue("h265")));
}

}  // namespace
}  // namespace clipmoor
