// Waits on the main thread end when its loop ends: a thread waiting there when the app quits gets
// "shutting down" at once instead of holding the quit, and the work it gave up never runs.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "DemoCore/time/MainThread.h"

namespace clipmoor {
namespace {

// A main thread the test drives by hand: posted work waits until the test runs or drops it.
class HandQueue final : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(work));
        posted_.notify_all();
    }
    void waitForPosts(std::size_t count) {
        std::unique_lock guard(lock_);
        posted_.wait(guard, [&] { return queue_.size() >= count; });
    }
    std::size_t size() {
        std::lock_guard guard(lock_);
        return queue_.size();
    }
    void runAll() {
        std::deque<std::function<void()>> taken;
        {
            std::lock_guard guard(lock_);
            taken.swap(queue_);
        }
        for (auto& work : taken)
            work();
    }
    // As a loop that ends with work still queued.
    void dropAll() {
        std::deque<std::function<void()>> taken;
        std::lock_guard guard(lock_);
        taken.swap(queue_);
    }

  private:
    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
};

// What a worker's runOnMain came back with.
struct Outcome {
    std::optional<int> value;
    std::optional<std::string> stopped;
    std::optional<std::string> failed;
};

template <class F>
std::thread worker(HandQueue& main, Outcome& outcome, F work) {
    return std::thread([&main, &outcome, work] {
        try {
            outcome.value = runOnMain(main, work);
        } catch (const ToolError& error) {
            (error.hint == mainThreadStopped().hint ? outcome.stopped : outcome.failed) = error.hint;
        } catch (const std::exception& error) {
            outcome.failed = error.what();
        }
    });
}

TEST(MainThread, StoppingEndsTheWaitAndTheGivenUpWorkNeverRuns) {
    HandQueue main;
    bool ran = false;
    Outcome waiting;
    std::thread thread = worker(main, waiting, [&ran] {
        ran = true;
        return 1;
    });
    main.waitForPosts(1);
    EXPECT_FALSE(main.stopping().stop_requested());
    main.stopWaits();
    thread.join();
    EXPECT_FALSE(waiting.value);
    ASSERT_TRUE(waiting.stopped) << waiting.failed.value_or("no outcome");
    EXPECT_NE(waiting.stopped->find("shutting down"), std::string::npos);
    EXPECT_TRUE(main.stopping().stop_requested());

    main.runAll();
    EXPECT_FALSE(ran) << "the waiter is gone: its work must not run late";

    Outcome later;
    worker(main, later, [] { return 2; }).join();
    EXPECT_TRUE(later.stopped) << "a wait begun after the stop ends at once";
    EXPECT_EQ(main.size(), 0u) << "and posts nothing";
}

// The work's value and failure come back as before; a stop that comes while the work runs (the
// work itself quits) lets it finish and answer; work the loop drops unrun ends the wait.
TEST(MainThread, WaitsEndWithTheWorksAnswerOrWhenItIsDropped) {
    HandQueue main;
    Outcome answered, failing, quitting, dropped;
    std::thread first = worker(main, answered, [] { return 7; });
    std::thread second = worker(main, failing, []() -> int { throw std::runtime_error("no draft"); });
    main.waitForPosts(2);
    main.runAll();
    first.join();
    second.join();
    EXPECT_EQ(answered.value, 7);
    EXPECT_EQ(failing.failed, "no draft");

    std::thread third = worker(main, quitting, [&main] {
        main.stopWaits();
        return 3;
    });
    main.waitForPosts(1);
    main.runAll();
    third.join();
    EXPECT_EQ(quitting.value, 3) << "work already running finishes and answers";

    HandQueue ending;
    std::thread fourth = worker(ending, dropped, [] { return 4; });
    ending.waitForPosts(1);
    ending.dropAll();
    fourth.join();
    EXPECT_TRUE(dropped.stopped) << dropped.failed.value_or("no outcome");
}

}  // namespace
}  // namespace clipmoor
