#include "AppModels/editor/ExportSheet.h"

namespace clipmoor {

std::vector<ExportPreset> videoPresetsOf(ScreenshotPreset::Group group) {
    std::vector<ExportPreset> presets;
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
    return exporting ? "Exporting\u2026" : "Export " + std::to_string(items) + " items";
}

}  // namespace clipmoor
