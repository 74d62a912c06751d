#pragma once
// Whether the desktop can film: the permission error preparing a desktop app refuses with, and the
// doctor's rows about the permissions and the displays.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacPermissions.h"

namespace clipmoor::MacChecks {

// "permission_missing" with the steps that mend each gap (commands where one does it); none when
// there is no gap. details.missing names the permissions lost, details.causes the gaps.
std::optional<ToolError> permissionError(const std::vector<DesktopGap>& gaps);
std::optional<ToolError> currentPermissionError(MacPermissions& permissions);
// Row "permissions": ok "Both granted.", else fail with the permission error.
DoctorCheck permissionsCheck(MacPermissions& permissions);
// Row "displays" for the number of screens attached: ok for one, a warning for more; none means no
// X display answers, skipped in the words of the permissions row.
DoctorCheck displaysCheck(std::size_t displays);

// The note for the agent after Clipmoor switched the desktop's accessibility on.
inline constexpr std::string_view switchedOnNote =
    "accessibility: Clipmoor switched the desktop's accessibility on just now. Apps that were already "
    "running expose no interface to Clipmoor until they restart; Clipmoor starts the app it films "
    "afresh, but if observe lists nothing, ask the user to quit any copy of the app they started "
    "themselves, then call prepare_macos again.";

}  // namespace clipmoor::MacChecks
