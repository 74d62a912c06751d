/*
 * Runs the tool check first and unconditionally, then skips the slower environment checks while
 * the last full pass is recent. Failures throw before the pass time is written, so they are never
 * remembered as a pass.
 */
#include "LiveDrivers/Preflight.h"

namespace clipmoor {

void Preflight::verify(const std::vector<std::string>& diskPaths) {
    const DoctorCheck tool = checks_.automationTool();
    if (tool.status == DoctorCheck::Status::fail && tool.error)
        throw *tool.error;
    {
        std::lock_guard lock(mutex_);
        if (passedAt_ && checks_.clock->monotonic() - *passedAt_ < window)
            return;
    }
    if (std::optional<ToolError> blocking = checks_.environment(diskPaths))
        throw *blocking;
    // The lock is not held during the checks, and the window starts when they end.
    std::lock_guard lock(mutex_);
    passedAt_ = checks_.clock->monotonic();
}

}  // namespace clipmoor
