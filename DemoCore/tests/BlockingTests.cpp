#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/process/Blocking.h"

using clipmoor::BlockingPool;
using clipmoor::BlockingPoolStopped;

namespace {

struct ProbeError : std::runtime_error {
    int code;
    ProbeError(const std::string& message, int code) : std::runtime_error(message), code(code) {}
};

}  // namespace

// Catches work run on the caller's thread, or its value lost on the way back.
TEST(Blocking, RunsTheWorkOnAWorkerAndHandsBackItsValue) {
    BlockingPool pool(2);
    const auto caller = std::this_thread::get_id();
    auto future =
        pool.run([caller] { return std::this_thread::get_id() != caller ? std::string("worker") : ""; });
    EXPECT_EQ(future.get(), "worker");
}

// Catches a copy, a slice to std::exception or a replacement error: the caller catches the very object
// the work threw, with its type and message.
TEST(Blocking, RethrowsTheVeryErrorTheWorkThrew) {
    BlockingPool pool(1);
    std::atomic<const void*> thrown{nullptr};
    auto future = pool.run([&thrown]() -> int {
        try {
            throw ProbeError("probe failed", 7);
        } catch (const ProbeError& error) {
            thrown = &error;
            throw;
        }
    });
    try {
        future.get();
        FAIL() << "no error";
    } catch (const ProbeError& error) {
        EXPECT_EQ(&error, thrown.load());
        EXPECT_STREQ(error.what(), "probe failed");
        EXPECT_EQ(error.code, 7);
    }

    // Not only standard exceptions: anything thrown reaches the caller, and the worker survives it.
    EXPECT_THROW(pool.run([]() -> int { throw 42; }).get(), int);
    EXPECT_EQ(pool.run([] { return 1; }).get(), 1);
}

// Catches a queue that only holds copyable work (std::function) or copies results.
TEST(Blocking, TakesMoveOnlyWorkAndResults) {
    BlockingPool pool(1);
    auto owned = std::make_unique<int>(5);
    auto future = pool.run([owned = std::move(owned)]() mutable { return std::move(owned); });
    EXPECT_EQ(*future.get(), 5);
}

// Catches lost or doubled work and races on the queue when many callers hand work over at once.
TEST(Blocking, ManyConcurrentRunsEachRunOnce) {
    BlockingPool pool(4);
    constexpr int callers = 8;
    constexpr int perCaller = 500;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    std::vector<long> sums(callers, 0);
    for (int c = 0; c < callers; ++c) {
        threads.emplace_back([&, c] {
            std::vector<std::future<int>> futures;
            for (int i = 0; i < perCaller; ++i) {
                futures.push_back(pool.run([&runs, value = c * perCaller + i] {
                    runs.fetch_add(1);
                    return value;
                }));
            }
            for (auto& future : futures) {
                sums[c] += future.get();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    long total = 0;
    for (long sum : sums) {
        total += sum;
    }
    constexpr long n = long{callers} * perCaller;
    EXPECT_EQ(total, n * (n - 1) / 2);
    EXPECT_EQ(runs.load(), n);
}

// Catches a pool that runs its work one at a time: every worker holds a piece of work at once.
TEST(Blocking, RunsAsManyPiecesAtOnceAsItHasWorkers) {
    constexpr int workers = 4;
    BlockingPool pool(workers);
    std::mutex mutex;
    std::condition_variable allArrived;
    int arrived = 0;
    std::vector<std::future<bool>> futures;
    for (int i = 0; i < workers; ++i) {
        futures.push_back(pool.run([&] {
            std::unique_lock lock(mutex);
            ++arrived;
            allArrived.notify_all();
            // The time-out only ends a failing run; a passing one never waits for it.
            return allArrived.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == workers; });
        }));
    }
    for (auto& future : futures) {
        EXPECT_TRUE(future.get());
    }
}

// Catches queued work dropped at stop, work accepted after stop (and never run), and a stop that
// returns before the workers are done.
TEST(Blocking, StopFinishesQueuedWorkAndRefusesNewWork) {
    BlockingPool pool(1);
    std::promise<void> gate;
    auto first = pool.run([opened = gate.get_future()]() mutable {
        opened.wait();
        return 1;
    });
    auto queued = pool.run([] { return 2; });
    std::thread stopper([&pool] { pool.stop(); });

    // The one worker is held at the gate, so an accepted probe cannot be ready yet and a refused one
    // is ready at once. Once the pool refuses work, stop() has begun; only then open the gate.
    std::vector<std::future<int>> accepted;
    for (;;) {
        auto probe = pool.run([] { return 0; });
        if (probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            EXPECT_THROW(probe.get(), BlockingPoolStopped);
            break;
        }
        accepted.push_back(std::move(probe));
        std::this_thread::yield();
    }
    gate.set_value();
    stopper.join();

    EXPECT_EQ(first.get(), 1);
    ASSERT_EQ(queued.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(queued.get(), 2);
    for (auto& probe : accepted) {
        ASSERT_EQ(probe.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(probe.get(), 0);
    }
    EXPECT_THROW(pool.run([] { return 3; }).get(), BlockingPoolStopped);
    pool.stop();  // a second stop is harmless
}

// Work that answers by other means runs once; a stopped pool says so at once, so the caller can
// answer itself instead of waiting for work that never runs.
TEST(Blocking, PostedWorkRunsOnceOrIsRefusedAtOnce) {
    BlockingPool pool(2);
    std::atomic<int> runs{0};
    std::promise<void> done;
    ASSERT_TRUE(pool.post([&runs, &done] {
        ++runs;
        done.set_value();
    }));
    done.get_future().wait();
    pool.stop();
    EXPECT_FALSE(pool.post([&runs] { ++runs; }));
    EXPECT_EQ(runs, 1);
}
