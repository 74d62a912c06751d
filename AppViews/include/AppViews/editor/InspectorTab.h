#pragma once
// The inspector's tabs, in the order of its tab bar. The chosen tab belongs to the editor window,
// which also switches it when an item is picked on the timeline.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "AppModels/editor/ReviewModel.h"

namespace clipmoor {

enum class InspectorTab { style, camera, captions, sound, pacing };

inline constexpr std::array<InspectorTab, 5> allInspectorTabs{InspectorTab::style, InspectorTab::camera,
                                                              InspectorTab::captions, InspectorTab::sound,
                                                              InspectorTab::pacing};

// The tab's stored name: "style", "camera", "captions", "sound" or "pacing".
std::string_view rawValue(InspectorTab tab);
// The tab of a stored name; an unknown name gives none.
std::optional<InspectorTab> inspectorTabFromRaw(std::string_view raw);
// The title the tab bar shows: "Style", "Camera", …
std::string inspectorTabTitle(InspectorTab tab);
// The bundled symbol the tab bar shows beside the title.
std::string_view inspectorTabSymbol(InspectorTab tab);
// The tab that edits a selected timeline item: a zoom on Camera, a speed segment on Pacing, a
// caption on Captions. No selection asks for no change.
std::optional<InspectorTab> inspectorTabFor(const std::optional<TimelineSelection>& selection);

}  // namespace clipmoor
