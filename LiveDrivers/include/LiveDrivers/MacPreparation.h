#pragma once
// Preparing a desktop app for filming (prepare_macos): the two permissions are checked, the app is
// launched once to prove it starts and to measure its window, the window size of the takes is
// decided, notes about the desktop and the window are collected, and the app is quit again. The
// studio relaunches it through the driver right afterwards.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlowEngine/AppDriver.h"
#include "LiveDrivers/MacAppDriver.h"
#include "MacDriver/MacPermissions.h"

namespace clipmoor {

struct MacPreparationServices {
    // Outlives the preparation.
    MacPermissions* permissions = nullptr;
    // Notes about the desktop for the agent (desktop icons, notifications).
    std::function<std::vector<std::string>()> desktopNotes;
    // The usable area of the main screen, in points.
    std::function<Size()> visibleScreenSize;
    // The window size and default-size steps wait on it; also the driver's launches.
    MacAppDriverServices driver;
};

namespace MacPreparation {

inline constexpr double largestWindowSide = 16384;

// The size filmed when the agent gives none: the largest 16:9 size in steps of 16 points, at most
// 1600 wide, fitting 85 % of the visible screen, never below 640 × 360.
Size defaultWindowSize(Size visibleScreen);
std::string sizeNote(Size size);
// The note for an app whose interface is not on the accessibility bus: one the user started before
// the desktop's accessibility was on, or one that shows none even when Clipmoor starts it afresh.
std::string noInterfaceNote(const std::string& name, bool wasRunningBefore);

// An app Clipmoor started that shows no interface on the accessibility bus is started once more
// (it may have started before the bus was on); a copy the user started is left running. Either
// way a note says so when the interface is still missing.
// Throws "bad_request" for a window_size whose numbers are not finite, not above zero, or larger
// than any screen; the permission error; and the launch's errors. Nothing else fails.
std::shared_ptr<AppDriver> prepare(const PrepareMac& arguments, const std::filesystem::path& directory,
                                   const StudioSettings& settings, const MacPreparationServices& services);

}  // namespace MacPreparation

}  // namespace clipmoor
