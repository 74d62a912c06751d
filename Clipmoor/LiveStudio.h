#pragma once
// The studio's live parts as the app builds them: the driver provider over the simulator driver
// (found on the PATH, with its preflight) and the desktop driver (the X display of DISPLAY, tray items
// on the session bus), and the machine facts of list_targets and the doctor.
// Kept apart from the app's entry: the simulator driver's clock and the core's share a name.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "FlowEngine/AppDriver.h"
#include "FlowEngine/StudioEnvironment.h"
#include "Identity/UserDefaults.h"
#include "MacDriver/MacPermissions.h"

namespace clipmoor {

struct LiveStudioInputs {
    // These outlive the parts.
    const UserDefaults& defaults;
    MacPermissions& permissions;
    // Minimises the app's own windows (on its main thread), so that they never cover a filmed app.
    std::function<void()> hideOwnWindows;
    std::filesystem::path bundle;
    std::string bundleID;
    std::filesystem::path home;
};

struct LiveStudioParts {
    std::shared_ptr<DriverProvider> drivers;
    std::shared_ptr<StudioEnvironment> environment;
};

LiveStudioParts makeLiveStudio(const LiveStudioInputs& inputs);

}  // namespace clipmoor
