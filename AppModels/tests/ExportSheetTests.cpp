// The export sheet's groups of tiles.

#include <gtest/gtest.h>

#include <tuple>

#include "AppModels/editor/ExportSheet.h"

namespace clipmoor {
namespace {

// Takes a list of video or of still presets and keeps its order, so the comparisons below check
// the order of the tiles as well as their ids.
std::vector<std::string> idsOf(const auto& presets) {
    std::vector<std::string> out;
    for (const auto& preset : presets)
        out.push_back(preset.id);
    return out;
}

TEST(ExportSheet, VideoTilesFollowTheBundleSections) {
    using Group = ScreenshotPreset::Group;
    EXPECT_EQ(idsOf(videoPresetsOf(Group::appStore)),
              (std::vector<std::string>{"app_preview_iphone", "app_preview_iphone_55", "app_preview_ipad",
                                        "app_preview_mac", "appstore_header", "appstore_search_3x2"}));
    EXPECT_EQ(idsOf(videoPresetsOf(Group::launch)), std::vector<std::string>{"youtube_16x9"});
    EXPECT_EQ(idsOf(videoPresetsOf(Group::social)),
              (std::vector<std::string>{"x_16x9", "x_1x1", "x_9x16", "tiktok_9x16", "linkedin_16x9",
                                        "linkedin_1x1", "readme_gif"}));
    // og_image is offered but belongs in neither list checked below, so the filter must go by the
    // preset's group and not pass on whatever it was given.
    const std::vector<ScreenshotPreset> offered{
        ScreenshotPreset::named("og_image"), ScreenshotPreset::iphone63(), ScreenshotPreset::named("x_card")};
    EXPECT_EQ(idsOf(stillPresetsOf(offered, Group::appStore)),
              std::vector<std::string>{"appstore_screenshot_iphone_63"});
    EXPECT_EQ(idsOf(stillPresetsOf(offered, Group::social)), std::vector<std::string>{"x_card"});
}

TEST(ExportSheet, TilesDescribeTheirPreset) {
    struct Case {
        ExportTile tile;
        std::string detail;
        std::string symbol;
        bool previewable;
    };
    // The checks after the loop index this table, so entry 0 has to stay a video and entry 2 a
    // still. Being a still is not enough for a preview: the thumbnail with the "app" symbol has
    // none.
    const std::vector<Case> cases{
        {ExportTile::of(ExportPreset::named("x_16x9")), "1920\u00d71080 \u00b7 video", "film", false},
        {ExportTile::of(ExportPreset::named("readme_gif")), "540\u00d7960 \u00b7 GIF", "photo.stack", false},
        {ExportTile::of(ScreenshotPreset::iphone63()), "1206\u00d72622 \u00b7 required", "photo", true},
        {ExportTile::of(ScreenshotPreset::named("x_card")), "1600\u00d7900", "photo", true},
        {ExportTile::of(ScreenshotPreset::named("producthunt_thumbnail")), "240\u00d7240", "app", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile.id);
        EXPECT_EQ(c.tile.detail, c.detail);
        EXPECT_EQ(c.tile.symbol, c.symbol);
        EXPECT_EQ(c.tile.previewable, c.previewable);
    }
    EXPECT_EQ(cases[0].tile.title, "X 16:9");
    EXPECT_TRUE(cases[0].tile.video);
    EXPECT_FALSE(cases[2].tile.video);
}

TEST(ExportSheet, TileBoxesKeepToTheirRatioLimits) {
    // A local copy whose size is overwritten for each case; nothing but the ratio is checked.
    ScreenshotPreset still = ScreenshotPreset::named("x_card");
    // Ratios are held between 0.45 and 2.4. 1600 by 900 passes through as about 1.78, 3000 by 500
    // would be 6 and becomes 2.4, and 100 by 300 would be 0.33 and becomes 0.45. 0 by 0 must give
    // 1, because dividing would give NaN.
    const std::vector<std::tuple<std::int64_t, std::int64_t, double>> cases{
        {1600, 900, 1600.0 / 900}, {3000, 500, 2.4}, {100, 300, 0.45}, {0, 0, 1}};
    for (const auto& [width, height, aspect] : cases) {
        still.width = width;
        still.height = height;
        EXPECT_DOUBLE_EQ(ExportTile::of(still).aspect, aspect) << width << "x" << height;
    }
}

}  // namespace
}  // namespace clipmoor
