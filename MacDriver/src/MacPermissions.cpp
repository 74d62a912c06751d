#include "MacDriver/MacPermissions.h"

namespace clipmoor {

std::vector<std::string> MacPermissions::missingPermissionTexts() {
    std::vector<std::string> texts;
    if (!accessibilityGranted()) {
        texts.emplace_back(
            "Grant Clipmoor Accessibility access: System Settings > Privacy & Security > Accessibility, turn "
            "on "
            "Clipmoor (needed to press buttons and read the app's UI).");
    }
    if (!screenRecordingGranted()) {
        texts.emplace_back(
            "Grant Clipmoor Screen Recording: System Settings > Privacy & Security > Screen & System Audio "
            "Recording, add and turn on Clipmoor, then retry (needed to film the window).");
    }
    return texts;
}

X11SessionPermissions::X11SessionPermissions(const EnvironmentMap& environment) {
    auto variable = [&environment](const char* name) {
        auto found = environment.find(name);
        return found == environment.end() ? std::string() : found->second;
    };
    const std::string session = variable("XDG_SESSION_TYPE");
    x11_ = session == "x11" || (session.empty() && !variable("DISPLAY").empty());
}

}  // namespace clipmoor
