#pragma once
// Starts an app bundle once a given process has ended. The bundle's own waiter
// (Contents/Helpers/clipmoor-relaunch) is run through the process runner with an argv array; it
// opens a pidfd for the process while that is surely alive, detaches into a session of its own
// (so nobody has to reap it) and execs Contents/MacOS/Clipmoor once the process is gone.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace clipmoor::updater {

inline constexpr const char* relaunchHelperName = "clipmoor-relaunch";
inline constexpr const char* appExecutableName = "Clipmoor";

// Checks the bundle's signature first; throws UpdateFailure (relaunchFailed) when it is not
// validly signed or the waiter cannot be started. The caller then ends its process (`pid`).
void relaunchWhenExited(const std::filesystem::path& bundle, pid_t pid, std::string_view publicKeyBase64);

}  // namespace clipmoor::updater
