/*
 * Prepares what an export sheet shows: tiles for video and still presets, the presets that belong
 * to one group, and the label of the export button. Both preset kinds become the same tile type,
 * whose second value is true for video and false for stills.
 */
#include "AppModels/editor/ExportSheet.h"

#include <algorithm>

#include "AppModels/text/CountText.h"

namespace clipmoor {
namespace {

std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "\u00d7" + std::to_string(height);
}

// Limits how narrow or wide a tile's box gets: 1280 by 320 would be 4 and becomes 2.4, while 1080
// by 1920 stays at 0.5625. A size that is not positive gives a square, which also avoids dividing
// by zero.
double boxAspect(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0)
        return 1;
    return std::clamp(static_cast<double>(width) / static_cast<double>(height), 0.45, 2.4);
}

}  // namespace

ExportTile ExportTile::of(const ExportPreset& preset) {
    const bool gif = preset.id == "readme_gif";
    // The values are matched by position, so their order must follow the declaration of
    // ExportTile.
    return {preset.id,
            true,
            preset.name,
            sizeText(preset.width, preset.height) + " \u00b7 " + (gif ? "GIF" : "video"),
            boxAspect(preset.width, preset.height),
            gif ? "photo.stack" : "film",
            false};
}

ExportTile ExportTile::of(const ScreenshotPreset& preset) {
    const bool icon = preset.layout == ScreenshotPreset::Layout::icon;
    return {preset.id,
            false,
            preset.name,
            sizeText(preset.width, preset.height) + (preset.required ? " \u00b7 required" : ""),
            boxAspect(preset.width, preset.height),
            icon ? "app" : "photo",
            !icon};
}

std::vector<ExportPreset> videoPresetsOf(ScreenshotPreset::Group group) {
    std::vector<ExportPreset> presets;
    // Compares the group's numeric value with the preset's section number, so renumbering the
    // groups would change which videos are listed under each.
    for (const ExportPreset& preset : ExportPreset::all())
        if (preset.bundleSection() == static_cast<int>(group))
            presets.push_back(preset);
    return presets;
}

std::vector<ScreenshotPreset> stillPresetsOf(const std::vector<ScreenshotPreset>& offered,
                                             ScreenshotPreset::Group group) {
    std::vector<ScreenshotPreset> presets;
    for (const ScreenshotPreset& preset : offered)
        if (preset.group == group)
            presets.push_back(preset);
    return presets;
}

std::string exportButtonText(bool exporting, std::size_t items) {
    // The item count is shown only while no export is running.
    return exporting ? "Exporting\u2026" : "Export " + countText(items, "item", "items");
}

}  // namespace clipmoor
