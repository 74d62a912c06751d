// crash-child <helper> <folder> <how>: installs the crash handler with the given helper and reports
// folder, then fails as asked: "null" (a write through a null pointer), "abort", "recursion" (a stack
// overflow), "thread" (a null write on a worker thread), "hang" (sleeps; the test kills it).

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "Telemetry/CrashHandler.h"

namespace {

// Not inlined, so that the report names them.
[[gnu::noinline]] void writeThroughNull(volatile int* target) {
    *target = 42;
}

// Ends only when the stack does; the limit keeps the compiler from calling it infinite.
[[gnu::noinline]] int recurse(long depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth == std::numeric_limits<long>::max())
        return 0;
    return recurse(depth + 1) + pad[0];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    if (!clipmoor::CrashHandler::install(
            {.helper = argv[1], .reportsFolder = argv[2], .program = "crash-child", .version = "1.0 (7)"}))
        return 3;
    const std::string how = argv[3];
    if (how == "null") {
        writeThroughNull(nullptr);
    } else if (how == "abort") {
        std::abort();
    } else if (how == "recursion") {
        return recurse(0);
    } else if (how == "thread") {
        std::thread worker([] {
            clipmoor::CrashHandler::prepareThread();
            writeThroughNull(nullptr);
        });
        worker.join();
    } else if (how == "hang") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    return 0;
}
