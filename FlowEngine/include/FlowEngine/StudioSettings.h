#pragma once
// The studio's settings, read once at launch from the user defaults.

#include <chrono>
#include <filesystem>
#include <string>

#include "Identity/AppIdentity.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

struct StudioSettings {
    // The library folder of the whole app: every part that reads or writes takes is given this one.
    std::filesystem::path libraryRoot;
    // Where `libraryRoot` came from, for the doctor's folder row: empty when "LibraryRoot" is unset
    // (the videos folder), "the LibraryRoot setting" when it gave the folder, or why the setting was
    // passed over for the videos folder.
    std::string libraryRootNote;
    bool libraryRootPassedOver = false;
    // When the setting was passed over: the folder it named and why ("it cannot be written"), for
    // the Settings window's words.
    std::string libraryRootChosen;
    std::string libraryRootProblem;
    std::filesystem::path derivedDataRoot;
    // Name prefix of the simulators the studio creates and therefore owns.
    std::string devicePrefix = "clipmoor-";
    // Minimum time between the starts of two recorded steps of a take.
    std::chrono::duration<double> stepSpacing{2.5};
    bool pointerMotion = true;

    // "LibraryRoot", "DerivedDataRoot", "DevicePrefix" and "PointerMotion". A blank prefix and a
    // derived-data folder that is not an absolute path count as unset: the studio's simulators must
    // keep a prefix that names them, and a relative folder would follow the app's working directory.
    // A "LibraryRoot" that cannot hold takes (not absolute, not a folder, not writable or creatable)
    // gives way to the videos folder, and `libraryRootNote` says why. The folder is looked at once,
    // here: a change of the setting while the app runs takes effect at its next start.
    static StudioSettings fromDefaults(const UserDefaults& defaults, const AppIdentity& identity,
                                       const std::filesystem::path& home, const EnvironmentMap& environment);

    bool operator==(const StudioSettings&) const = default;
};

}  // namespace clipmoor
