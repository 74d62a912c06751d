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
// What one tile of the sheet shows: a video preset or an offered still.
struct ExportTile {
    std::string id;
    bool video = false;
    std::string title;
    // "1080×1920 · video", "540×960 · GIF"; a still: "1290×2796", then " · required" when it is.
    std::string detail;
    // Width over height of the preset's box, held to 0.45..2.4 so no tile turns into a sliver.
    double aspect = 1;
    // The symbol drawn while the box has no preview; an icon still never gets one.
    std::string symbol;
    bool previewable = false;

    static ExportTile of(const ExportPreset& preset);
    static ExportTile of(const ScreenshotPreset& preset);
};

// "Exporting…" while a run is active, else "Export 3 items".
std::string exportButtonText(bool exporting, std::size_t items);

}  // namespace clipmoor
