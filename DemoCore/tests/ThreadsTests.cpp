// The one thread start: the process's preparation runs on the new thread before its work, and a
// joining thread's work still gets the stop token that ends it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "DemoCore/process/Threads.h"

namespace clipmoor {
namespace {

thread_local bool prepared = false;
std::atomic<int> preparations{0};

void prepareForTest() {
    prepared = true;
    ++preparations;
}

// Catches a preparation run on the starting thread instead of the new one (the alternate stack
// would go to the wrong thread), run after the work, or lost for one of the two kinds; and a
// joining thread whose work never hears the stop (its owner's destructor would wait forever).
TEST(Threads, PreparationRunsOnTheNewThreadBeforeItsWork) {
    setThreadPreparation(&prepareForTest);
    bool seenByThread = false;
    startThread([&] { seenByThread = prepared; }).join();
    EXPECT_TRUE(seenByThread);
    EXPECT_FALSE(prepared);

    bool seenByJoining = false;
    bool stopped = false;
    {
        std::jthread joining = startJoiningThread([&](std::stop_token stop) {
            seenByJoining = prepared;
            while (!stop.stop_requested())
                std::this_thread::yield();
            stopped = true;
        });
    }
    EXPECT_TRUE(seenByJoining);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(preparations.load(), 2);

    setThreadPreparation(nullptr);
    bool seenWithout = true;
    startJoiningThread([&] { seenWithout = prepared; }).join();
    EXPECT_FALSE(seenWithout);
    EXPECT_EQ(preparations.load(), 2);
}

// The nice value is the thread's own on Linux: the caller yields, the thread that started it does
// not, and the threads it starts afterwards (a decoder's, a compositor's) inherit the lower priority.
TEST(Threads, ALoweredPriorityStaysWithTheThreadAndWhatItStarts) {
    const auto nice = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
    const int here = nice();
    int lowered = 0;
    int child = 0;
    startThread([&] {
        lowerThisThreadsPriority(3);
        lowered = nice();
        startThread([&] { child = nice(); }).join();
    }).join();
    EXPECT_EQ(lowered, std::min(here + 3, 19));
    EXPECT_EQ(child, lowered);
    EXPECT_EQ(nice(), here);
}

}  // namespace
}  // namespace clipmoor
