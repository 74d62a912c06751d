/*
 * Counts running tool calls and decides whether other work has to wait for current activity.
 * ToolCallCounter guards its count and last time with one lock, so read returns a matching pair;
 * waitReason judges a snapshot of plain values.
 */
#include "AppFeature/ToolActivity.h"

#include <limits>

#include "DemoCore/tools/ToolNames.h"

namespace clipmoor {

ToolCallCounter::ToolCallCounter(const Clock& clock) : clock_(clock) {}

bool ToolCallCounter::begin(std::string_view tool) {
    // These calls leave no trace in the count. Call end only after a begin that returned true, or
    // the count drops below the calls really running.
    if (tools::named(tool) == ToolId::updateStatus || tool.starts_with("_"))
        return false;
    const SystemTime now = clock_.now();
    std::lock_guard guard(lock_);
    ++inFlight_;
    last_ = now;
    return true;
}

void ToolCallCounter::end() {
    const SystemTime now = clock_.now();
    std::lock_guard guard(lock_);
    --inFlight_;
    last_ = now;
}

ToolCallCounter::Reading ToolCallCounter::read() const {
    std::lock_guard guard(lock_);
    return {inFlight_, last_};
}

ActivitySnapshot ActivitySnapshot::idle() {
    ActivitySnapshot snapshot;
    // Infinite idle time passes any threshold in waitReason.
    snapshot.userIdleSeconds = std::numeric_limits<double>::infinity();
    return snapshot;
}

std::optional<std::string> ActivitySnapshot::waitReason() const {
    if (takeRecording)
        return "a take is recording";
    if (toolCallsInFlight > 0)
        return "an agent tool call is running";
    if (exportsRunning > 0)
        return "an export is running";
    if (sessionOpen && secondsSinceLastToolCall && *secondsSinceLastToolCall < 600)
        return "an agent is working with Clipmoor";
    // After a day of waiting, 30 idle seconds suffice instead of 120: someone idle for 45 seconds
    // blocks at 80000 seconds of waiting but not at 90000.
    const double threshold = waitingFor >= 86400 ? 30 : 120;
    if (appIsActive && userIdleSeconds < threshold)
        return "Clipmoor is in use";
    return std::nullopt;
}

}  // namespace clipmoor
