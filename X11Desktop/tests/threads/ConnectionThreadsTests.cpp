// Connections to the session's display opened, used and closed on many threads at once, as the app's
// request threads do when each answers a doctor or lists the desktop's windows. Runs inside the desktop
// session that tests/x11/x11-session.sh starts; it needs no Qt, so the sanitizer trees run it as well.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "X11Desktop/DesktopConnection.h"

namespace clipmoor {
namespace {

TEST(ConnectionThreads, EightThreadsOpenUseAndCloseConnectionsAtOnce) {
    constexpr int threads = 8;
    constexpr int connectionsEach = 60;
    std::atomic<int> answered{0};
    std::vector<std::string> failures(threads);
    std::vector<std::thread> workers;
    for (int index = 0; index < threads; ++index) {
        workers.emplace_back([&, index] {
            try {
                for (int round = 0; round < connectionsEach; ++round) {
                    // Each connection sets up every extension the backend uses (Composite, Damage,
                    // MIT-SHM, RandR) and closes again, while the other threads do the same.
                    const std::unique_ptr<DesktopConnection> desktop = connectX11();
                    if (!desktop->monitors().empty())
                        ++answered;
                    desktop->stackedWindows();
                }
            } catch (const std::exception& error) {
                failures[index] = error.what();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int index = 0; index < threads; ++index)
        EXPECT_EQ(failures[index], "") << "thread " << index;
    EXPECT_EQ(answered.load(), threads * connectionsEach);
}

}  // namespace
}  // namespace clipmoor
