#pragma once
// Which agent owns the filming session, and the policy that decides whether another agent may use
// it. An owner is a process: its pid together with its start time, so that a pid the system has
// handed to a new process is not taken for the old owner.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "FlowEngine/StudioCaller.h"

namespace clipmoor {

struct ProcessIdentity {
    std::int32_t pid = 0;
    // Clock ticks after boot at which the process started (/proc/<pid>/stat); none when unreadable.
    std::optional<std::uint64_t> started;

    bool operator==(const ProcessIdentity&) const = default;
};

struct SessionOwner {
    StudioCaller caller;
    std::optional<std::uint64_t> started;
    // The studio clock's elapsed() at the owner's last call: it keeps counting while the machine
    // sleeps and never follows the wall clock.
    std::chrono::nanoseconds lastCall{0};
};

struct SessionOwnership {
    using Seconds = std::chrono::duration<double>;
    Seconds idleLimit{900};
    // Whether the owner's process still runs.
    std::function<bool(const ProcessIdentity&)> isAlive;
    // The start time of a running process, to tell a reused pid apart.
    std::function<std::optional<std::uint64_t>(std::int32_t pid)> startTime;

    // 900 s; alive when kill(pid, 0) succeeds or fails with EPERM and the start time, when both are
    // known, is the recorded one.
    static SessionOwnership standard();

    // /proc/<pid>/stat field 22; none for pid <= 0 or an unreadable file.
    static std::optional<std::uint64_t> procStartTime(std::int32_t pid);
    static bool processIsAlive(const ProcessIdentity& process);
};

}  // namespace clipmoor
