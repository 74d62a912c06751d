// The export sheet's groups of tiles.

#include <gtest/gtest.h>

#include "AppModels/editor/ExportSheet.h"

namespace clipmoor {
namespace {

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
    const std::vector<ScreenshotPreset> offered{
        ScreenshotPreset::named("og_image"), ScreenshotPreset::iphone63(), ScreenshotPreset::named("x_card")};
    EXPECT_EQ(idsOf(stillPresetsOf(offered, Group::appStore)),
              std::vector<std::string>{"appstore_screenshot_iphone_63"});
    EXPECT_EQ(idsOf(stillPresetsOf(offered, Group::social)), std::vector<std::string>{"x_card"});
}

}  // namespace
}  // namespace clipmoor
