#pragma once
// The studio's settings, read once at launch from the user defaults.

#include <chrono>
#include <filesystem>
#include <string>

#include "Identity/AppIdentity.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

struct StudioSettings {
    std::filesystem::path libraryRoot;
    std::filesystem::path derivedDataRoot;
    // Name prefix of the simulators the studio creates and therefore owns.
    std::string devicePrefix = "clipmoor-";
    // Minimum time between the starts of two recorded steps of a take.
    std::chrono::duration<double> stepSpacing{2.5};
    bool pointerMotion = true;

    // "LibraryRoot", "DerivedDataRoot", "DevicePrefix" and "PointerMotion". A folder that is not an
    // absolute path and a blank prefix count as unset: the studio's simulators must keep a prefix
    // that names them, and a relative folder would follow the app's working directory.
    static StudioSettings fromDefaults(const UserDefaults& defaults, const AppIdentity& identity,
                                       const std::filesystem::path& home, const EnvironmentMap& environment);

    bool operator==(const StudioSettings&) const = default;
};

}  // namespace clipmoor
