/*
 * Maps inspector tabs to their raw names, titles and symbols, and picks the tab that suits a
 * timeline selection. The raw name is the base: parsing compares against it and the title is made
 * from it, so a changed name alters both.
 */
#include "AppViews/editor/InspectorTab.h"

#include <algorithm>

namespace clipmoor {

std::string_view rawValue(InspectorTab tab) {
    switch (tab) {
        case InspectorTab::style:
            return "style";
        case InspectorTab::camera:
            return "camera";
        case InspectorTab::captions:
            return "captions";
        case InspectorTab::sound:
            return "sound";
        case InspectorTab::pacing:
            return "pacing";
    }
    // Reached only by a value outside the listed tabs; it falls back to the style tab's name.
    return "style";
}

std::optional<InspectorTab> inspectorTabFromRaw(std::string_view raw) {
    // Searches the list of tabs through rawValue, so no second table has to be kept in step. The
    // match is exact: "camera" is found, "Camera" gives nullopt.
    const auto found = std::find_if(allInspectorTabs.begin(), allInspectorTabs.end(),
                                    [raw](InspectorTab tab) { return rawValue(tab) == raw; });
    if (found == allInspectorTabs.end())
        return std::nullopt;
    return *found;
}

std::string inspectorTabTitle(InspectorTab tab) {
    std::string title(rawValue(tab));
    // Shifts an ASCII letter to upper case: 'c' is 99, and 99 - 97 + 65 = 67, which is 'C'. This
    // needs a raw name that is not empty and starts with a lower-case letter.
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
}

std::string_view inspectorTabSymbol(InspectorTab tab) {
    switch (tab) {
        case InspectorTab::style:
            return "paintpalette";
        case InspectorTab::camera:
            return "camera.viewfinder";
        case InspectorTab::captions:
            return "captions.bubble";
        case InspectorTab::sound:
            return "music.note";
        case InspectorTab::pacing:
            return "gauge.with.dots.needle.67percent";
    }
    return "paintpalette";
}

// An empty result means the selection asks for no tab, and the caller leaves the current one
// showing.
std::optional<InspectorTab> inspectorTabFor(const std::optional<TimelineSelection>& selection) {
    if (!selection)
        return std::nullopt;
    switch (selection->kind) {
        case TimelineSelection::Kind::zoom:
            return InspectorTab::camera;
        case TimelineSelection::Kind::speed:
            return InspectorTab::pacing;
        case TimelineSelection::Kind::caption:
            return InspectorTab::captions;
    }
    return std::nullopt;
}

}  // namespace clipmoor
