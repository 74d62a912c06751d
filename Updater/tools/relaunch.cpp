// clipmoor-relaunch PID EXECUTABLE [ARGUMENTS...]
// Starts EXECUTABLE, detached, once process PID has ended. Returns as soon as the detached copy is
// waiting: 0 then, 1 when PID cannot be watched or the program cannot be started, 2 on a usage
// error.
//
// The pidfd is opened before returning, while the caller (PID) still waits for this process, so a
// recycled process id can never be mistaken for the caller.

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/process/DetachedSpawn.h"

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string_view text(argv[1]);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0)
        return 2;
    try {
        clipmoor::spawnDetached(argv[2], std::vector<std::string>(argv + 3, argv + argc),
                                clipmoor::DetachedSpawnOptions{.afterExitOf = pid});
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}
