#pragma once
// Starts an app bundle once a given process has ended. The bundle's own waiter
// (Contents/Helpers/clipmoor-relaunch) is run through the process runner with an argv array; it
// hands Contents/MacOS/Clipmoor to the detached spawn, which waits on a pidfd of the process
// (opened while that is surely alive) and starts the app once the process is gone.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace clipmoor::updater {

inline constexpr const char* relaunchHelperName = "clipmoor-relaunch";

// Checks the bundle's signature first; throws UpdateFailure (relaunchFailed) when it is not
// validly signed or the waiter cannot be started. The caller then ends its process (`pid`).
void relaunchWhenExited(const std::filesystem::path& bundle, pid_t pid, std::string_view publicKeyBase64);

}  // namespace clipmoor::updater
