/*
 * Checks that calls to the studio run one at a time, in order of arrival, and that the gate is
 * freed however a call ends. A caller holds a ticket for its turn, and the ticket's destruction
 * lets the next one in. Where a test depends on who is queued, it watches the waiting count
 * instead of sleeping, and it joins its threads before reading results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "StudioFixture.h"

namespace clipmoor::testing {
namespace {

// Spins without a time limit, so a condition that never comes true hangs the test rather than
// failing it.
void waitUntil(const std::function<bool()>& condition) {
    while (!condition())
        std::this_thread::yield();
}

TEST(SerialGateTests, CallsRunInArrivalOrder) {
    SerialGate gate;
    std::vector<int> order;
    std::mutex orderMutex;
    std::vector<std::jthread> callers;
    {
        // Holding the gate from outside keeps all six callers queued until the inner scope ends.
        SerialGate::Ticket held = gate.acquire();
        for (int i = 0; i < 6; ++i) {
            callers.emplace_back([&, i] {
                SerialGate::Ticket ticket = gate.acquire();
                std::lock_guard lock(orderMutex);
                order.push_back(i);
            });
            // Each caller must be seen in the queue before the next thread starts; otherwise the
            // scheduler would decide the order of arrival and the expected 0 to 5 would be chance.
            waitUntil([&] { return gate.waiting() == static_cast<std::size_t>(i + 1); });
        }
    }
    // Destroying a jthread joins it, so `order` is complete and no longer shared when it is read.
    callers.clear();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(gate.busy());
}

TEST(SerialGateTests, AThrowingHolderReleasesExactlyOnce) {
    SerialGate gate;
    auto failing = [&] {
        SerialGate::Ticket ticket = gate.acquire();
        // After the move two ticket objects are destroyed as the exception unwinds, but only the
        // one that took over the turn may release it.
        SerialGate::Ticket moved = std::move(ticket);
        throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(failing(), std::runtime_error);
    EXPECT_FALSE(gate.busy());
    // A second release would have skipped the next caller's turn and left this one waiting for ever.
    std::atomic<int> done = 0;
    std::jthread second;
    {
        SerialGate::Ticket first = gate.acquire();
        second = std::jthread([&] {
            SerialGate::Ticket ticket = gate.acquire();
            ++done;
        });
        waitUntil([&] { return gate.waiting() == 1; });
        EXPECT_EQ(done, 0);
    }
    // Joined, not polled on `done`: the thread counts before its ticket is released.
    second.join();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(gate.busy());
}

TEST_F(StudioTest, TwoAgentsRacingForAFreeSessionGetOneOwner) {
    prepare(signInScreen());
    alive = {11, 12};
    std::atomic<int> busy = 0, ok = 0;
    {
        // The inner scope joins both agents before the counters are compared. Both pids are alive,
        // so the loser cannot take the session from a dead owner.
        std::vector<std::jthread> agents;
        for (std::int32_t pid : {11, 12}) {
            agents.emplace_back([&, pid] {
                try {
                    call("tap", args(R"({"label": "Email"})"), StudioCaller{pid, std::nullopt});
                    ++ok;
                } catch (const ToolError& error) {
                    if (error.code == "session_busy")
                        ++busy;
                }
            });
        }
    }
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(busy, 1);
}

TEST_F(StudioTest, FailingCallsLeaveTheGateFreeForTheNext) {
    prepare(signInScreen());
    std::vector<std::jthread> calls;
    std::atomic<int> failed = 0, done = 0;
    for (int i = 0; i < 8; ++i) {
        calls.emplace_back([&, i] {
            try {
                // Odd numbers tap a label that exists and even ones a label that does not, which
                // gives four successes and four failures among the eight calls.
                call("tap", args(i % 2 ? R"({"label": "Email"})" : R"({"label": "Nope"})"));
                ++done;
            } catch (const ToolError&) {
                ++failed;
            }
        });
    }
    calls.clear();
    EXPECT_EQ(failed, 4);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(StudioTestAccess::waitingAtGate(*studio), 0u);
}

TEST_F(StudioTest, ShutdownEndsARunningWaitBeforeTakingTheGate) {
    prepare(signInScreen());
    std::latch inSnapshot(1), release(1);
    std::atomic<bool> first = true;
    driver->onSnapshot = [&] {
        // Only the first snapshot blocks; later ones pass straight through, so the latches are
        // used once.
        if (first.exchange(false)) {
            inSnapshot.count_down();
            release.wait();
        }
    };
    std::optional<ToolError> outcome;
    std::jthread waiting(
        [&] { outcome = failure("wait_for", args(R"({"label": "Never", "timeout_ms": 60000})")); });
    inSnapshot.wait();
    std::jthread stopping([&] { studio->shutdown(); });
    // Shutdown must already be queued behind the running wait before the snapshot may return.
    // Released earlier, the wait could poll again before it was told to stop.
    waitUntil([&] { return StudioTestAccess::waitingAtGate(*studio) == 1; });
    release.count_down();
    waiting.join();
    stopping.join();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, "internal");
    EXPECT_EQ(outcome->hint, "The wait was stopped: Clipmoor is shutting down.");
    // It stopped at its first poll instead of polling a minute of screens.
    EXPECT_LE(driver->count("snapshot"), 2u);
    EXPECT_EQ(driver->count("close"), 1u);
    // Later calls wait normally again.
    prepare(signInScreen());
    EXPECT_NO_THROW(call("wait_for", args(R"({"label": "Email"})")));
}

}  // namespace
}  // namespace clipmoor::testing
