/*
 * Tells whether the process behind a session still runs, using the pid together with the start
 * time, because the system can give an old pid to a new process.
 */
#include "FlowEngine/SessionOwnership.h"

#include <signal.h>
#include <time.h>

#include <cerrno>

#include "DemoCore/process/ProcessStat.h"

namespace clipmoor {

std::optional<std::uint64_t> SessionOwnership::procStartTime(std::int32_t pid) {
    if (const std::optional<ProcessStat> stat = readProcessStat(pid))
        return stat->startTime;
    return std::nullopt;
}

bool SessionOwnership::processIsAlive(const ProcessIdentity& process) {
    if (process.pid <= 0)
        return false;
    // Signal 0 sends nothing and just tests the pid. EPERM means that the process exists but may
    // not be signalled by us.
    if (::kill(process.pid, 0) != 0 && errno != EPERM)
        return false;
    if (process.started) {
        const std::optional<std::uint64_t> now = procStartTime(process.pid);
        // If the start time cannot be read now, the pid alone decides.
        if (now && *now != *process.started)
            return false;
    }
    return true;
}

SessionOwnership SessionOwnership::standard() {
    return SessionOwnership{
        .idleLimit = Seconds(900),
        .isAlive = processIsAlive,
        .startTime = procStartTime,
    };
}

}  // namespace clipmoor
