#pragma once
// Whether the desktop can film: the permission error preparing a desktop app refuses with, and the
// doctor's rows about the permissions and the displays.

#include <cstddef>
#include <optional>

#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacPermissions.h"

namespace clipmoor::MacChecks {

// "permission_missing" with the steps that get the missing permissions granted; none when both are.
std::optional<ToolError> permissionError(bool accessibility, bool screenRecording);
std::optional<ToolError> currentPermissionError(MacPermissions& permissions);
// Row "permissions": ok "Both granted.", else fail with the permission error.
DoctorCheck permissionsCheck(MacPermissions& permissions);
// Row "displays" for the number of screens attached: ok for one, a warning for more.
DoctorCheck displaysCheck(std::size_t displays);

}  // namespace clipmoor::MacChecks
