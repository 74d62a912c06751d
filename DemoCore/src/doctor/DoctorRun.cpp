// The doctor run and the preflight: the checks in their fixed order. The doctor keeps every row;
// the preflight stops at the first failure.

#include <algorithm>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/doctor/IOSTools.h"

namespace clipmoor {
namespace {

bool anyFailed(const std::vector<DoctorCheck>& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const DoctorCheck& row) { return row.status == DoctorCheck::Status::fail; });
}

std::optional<ToolError> firstFailure(const std::vector<DoctorCheck>& rows) {
    for (const DoctorCheck& row : rows) {
        if (row.status == DoctorCheck::Status::fail)
            return row.error;
    }
    return std::nullopt;
}

}  // namespace

std::vector<DoctorCheck> EnvironmentChecks::run(IOSRows ios) const {
    std::vector<DoctorCheck> rows{macOSCheck()};
    if (ios == IOSRows::whereFilmable && !iosFilmable()) {
        // Not a problem of this computer: iOS is filmed on a Mac. Said once, in the same words as
        // list_targets and prepare_ios.
        for (const auto& [id, title] : {std::pair{"xcode", "Xcode"}, std::pair{"simulator", "iOS Simulator"}})
            rows.push_back(
                DoctorCheck{id, title, DoctorCheck::Status::skip, std::string(noXcodeText), std::nullopt});
    } else if (ios != IOSRows::none) {
        std::vector<DoctorCheck> xcode = xcodeChecks();
        rows.insert(rows.end(), xcode.begin(), xcode.end());
        if (anyFailed(xcode)) {
            rows.push_back(DoctorCheck{"simulator", "iOS Simulator", DoctorCheck::Status::skip,
                                       "Skipped until Xcode is fixed.", std::nullopt});
        } else {
            std::vector<DoctorCheck> simulator = simulatorChecks();
            rows.insert(rows.end(), simulator.begin(), simulator.end());
        }
    }
    rows.push_back(diskCheck());
    if (network && *network)
        rows.push_back(connectionCheck((*network)()));
    return rows;
}

std::optional<ToolError> EnvironmentChecks::blockingError() const {
    if (DoctorCheck host = macOSCheck(); host.error)
        return host.error;
    if (auto error = firstFailure(xcodeChecks()))
        return error;
    if (auto error = firstFailure(simulatorChecks()))
        return error;
    if (DoctorCheck disk = diskCheck(); disk.status == DoctorCheck::Status::fail)
        return disk.error;
    return std::nullopt;
}

}  // namespace clipmoor
