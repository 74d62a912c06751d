/*
 * Checks a list of change callbacks: which assignments notify it, and how a subscription handle
 * ends the calls to its callback. It also covers callbacks that change the list while it is
 * notifying, and a handle that outlives the list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DemoCore/time/Observers.h"

namespace clipmoor {
namespace {

TEST(Observers, NotifyOnlyWhenTheValueChangesAndOnlyWhileSubscribed) {
    Observers observers;
    int calls = 0;
    auto subscription = observers.observe([&] { ++calls; });

    // The empty optional differs from "Demo", so the first assignment notifies, while steps
    // already holds "a" and its first assignment does not. Two real changes give two calls.
    std::optional<std::string> title;
    EXPECT_TRUE(assignChanged(title, std::string("Demo"), observers));
    EXPECT_FALSE(assignChanged(title, std::string("Demo"), observers));
    std::vector<std::string> steps{"a"};
    EXPECT_FALSE(assignChanged(steps, std::vector<std::string>{"a"}, observers));
    EXPECT_TRUE(assignChanged(steps, std::vector<std::string>{"a", "b"}, observers));
    EXPECT_EQ(calls, 2);

    subscription.reset();
    observers.notify();
    EXPECT_EQ(calls, 2);
}

TEST(Observers, AnObserverMayDropAnotherOrSubscribeWhileNotified) {
    Observers observers;
    std::vector<std::string> order;
    Observers::Subscription second;
    Observers::Subscription added;
    auto first = observers.observe([&] {
        order.push_back("first");
        second.reset();
        // Without this check every round would replace the subscription with a new one.
        if (!added)
            added = observers.observe([&] { order.push_back("added"); });
    });
    second = observers.observe([&] { order.push_back("second"); });

    // The first callback drops the second before its turn, so the second is skipped in this same
    // round, while the one added now waits for the next round.
    observers.notify();
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    observers.notify();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first", "added"}));
}

TEST(Observers, ASubscriptionMayOutliveItsList) {
    Observers::Subscription subscription;
    {
        Observers observers;
        subscription = observers.observe([] {});
    }
    subscription.reset();
    SUCCEED();
}

}  // namespace
}  // namespace clipmoor
