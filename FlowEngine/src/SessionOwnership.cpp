#include "FlowEngine/SessionOwnership.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace clipmoor {

std::optional<std::uint64_t> SessionOwnership::procStartTime(std::int32_t pid) {
    if (pid <= 0)
        return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: fields are counted after its last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after the name; the start time is field 22.
    for (int number = 3; fields >> field; ++number) {
        if (number == 22) {
            try {
                return std::stoull(field);
            } catch (...) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

bool SessionOwnership::processIsAlive(const ProcessIdentity& process) {
    if (process.pid <= 0)
        return false;
    if (::kill(process.pid, 0) != 0 && errno != EPERM)
        return false;
    if (process.started) {
        const std::optional<std::uint64_t> now = procStartTime(process.pid);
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
