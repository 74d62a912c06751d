#pragma once
// A process's facts as /proc/<pid>/stat tells them: its parent and when it started.

#include <cstdint>
#include <optional>

namespace clipmoor {

struct ProcessStat {
    std::int32_t parent = 0;
    // Clock ticks after boot: the same pid with another start time is another process.
    std::uint64_t startTime = 0;
};

// None when the process is gone or the file cannot be read.
std::optional<ProcessStat> readProcessStat(std::int32_t pid);

}  // namespace clipmoor
