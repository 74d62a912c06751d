#pragma once
// The export sheet's plain values: the tiles of each group (video presets by the section their
// bundle lists them in, then the stills the take is offered), the still style choices and the
// Export button's label.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AppModels/editor/EditorMedia.h"

namespace clipmoor {

inline constexpr std::array<std::pair<StillComposer::Style, std::string_view>, 2> stillStyleOptions{
    {{StillComposer::Style::raw, "Raw capture"},
     {StillComposer::Style::marketing, "Marketing (headline + frame)"}}};

// Every video preset of the group, in table order, whatever the take's target.
std::vector<ExportPreset> videoPresetsOf(ScreenshotPreset::Group group);
// The offered stills (ReviewModel::stillPresets) of the group, in their order.
std::vector<ScreenshotPreset> stillPresetsOf(const std::vector<ScreenshotPreset>& offered,
                                             ScreenshotPreset::Group group);
// "Exporting…" while a run is active, else "Export 3 items".
std::string exportButtonText(bool exporting, std::size_t items);

}  // namespace clipmoor
