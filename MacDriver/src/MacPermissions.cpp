/*
 * Turns the two grant checks into instructions for the user, one for each missing grant with
 * Accessibility first, and an empty list when both are held. Both checks are asked on every call,
 * and nothing is remembered.
 */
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

}  // namespace clipmoor
