#pragma once
// The app side of the doctor tool: one row about the app itself (its version and whether it lives
// in the applications folder) in front of the studio's checks, and the report built from the rows.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AppFeature/Services.h"
#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

// The "app" row for a bundle at this path with this version text: ok inside the applications
// folder (`applicationsFolder`), a warning anywhere else.
DoctorCheck appDoctorCheck(const std::filesystem::path& bundle, const std::string& versionText,
                           const std::filesystem::path& applications);

// Runs the studio's doctor (its errors pass unchanged), puts the app row first and returns the
// report's JSON.
JSONValue runDoctor(StudioService& studio, const JSONValue& arguments, const std::optional<std::string>& cwd,
                    const std::filesystem::path& bundle, const std::filesystem::path& applications);

}  // namespace clipmoor
