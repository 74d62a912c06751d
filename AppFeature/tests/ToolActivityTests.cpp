#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "AppFeature/ToolActivity.h"
#include "DemoCoreTesting/ManualClock.h"

using namespace clipmoor;
using clipmoor::testing::ManualClock;

// Reserved requests and update_status must never hold an update back.
TEST(ToolCallCounter, ReservedNamesAreNeverCounted) {
    ManualClock clock(SystemTime{});
    ToolCallCounter counter(clock);
    for (const char* name : {"_hello", "_relaunch_when_idle", "update_status", "_other"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(counter.begin(name));
    }
    EXPECT_EQ(counter.read().inFlight, 0);
    EXPECT_FALSE(counter.read().last);
}

// Overlapping calls from many threads must balance to zero, with the last end as the last call.
TEST(ToolCallCounter, OverlappingCallsBalance) {
    ManualClock clock(SystemTime{});
    ToolCallCounter counter(clock);
    ASSERT_TRUE(counter.begin("tap"));
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(counter.begin("observe"));
    EXPECT_EQ(counter.read().inFlight, 2);
    clock.advance(std::chrono::seconds(1));
    counter.end();
    clock.advance(std::chrono::seconds(1));
    counter.end();
    EXPECT_EQ(counter.read().inFlight, 0);
    EXPECT_EQ(counter.read().last, SystemTime(std::chrono::seconds(3)));

    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 500; ++j) {
                if (counter.begin("tap"))
                    counter.end();
            }
        });
    threads.clear();
    EXPECT_EQ(counter.read().inFlight, 0);
}

// The rule's order and its boundaries (600 s, 120 s / 30 s after a day).
TEST(ActivitySnapshot, WaitReasonRules) {
    struct Case {
        const char* name;
        ActivitySnapshot snapshot;
        std::optional<std::string> reason;
    };
    auto with = [](auto change) {
        ActivitySnapshot s = ActivitySnapshot::idle();
        change(s);
        return s;
    };
    const std::vector<Case> cases{
        {"idle", ActivitySnapshot::idle(), std::nullopt},
        {"take and call", with([](auto& s) {
             s.takeRecording = true;
             s.toolCallsInFlight = 1;
         }),
         "a take is recording"},
        {"call", with([](auto& s) { s.toolCallsInFlight = 1; }), "an agent tool call is running"},
        {"export", with([](auto& s) { s.exportsRunning = 2; }), "an export is running"},
        {"session 599 s", with([](auto& s) {
             s.sessionOpen = true;
             s.secondsSinceLastToolCall = 599;
         }),
         "an agent is working with Clipmoor"},
        {"session 600 s", with([](auto& s) {
             s.sessionOpen = true;
             s.secondsSinceLastToolCall = 600;
         }),
         std::nullopt},
        {"session never called", with([](auto& s) { s.sessionOpen = true; }), std::nullopt},
        {"active, idle 119 s", with([](auto& s) {
             s.appIsActive = true;
             s.userIdleSeconds = 119;
         }),
         "Clipmoor is in use"},
        {"active, idle 120 s", with([](auto& s) {
             s.appIsActive = true;
             s.userIdleSeconds = 120;
         }),
         std::nullopt},
        {"a day, idle 40 s", with([](auto& s) {
             s.appIsActive = true;
             s.userIdleSeconds = 40;
             s.waitingFor = 86400;
         }),
         std::nullopt},
        {"a day, idle 29 s", with([](auto& s) {
             s.appIsActive = true;
             s.userIdleSeconds = 29;
             s.waitingFor = 86400;
         }),
         "Clipmoor is in use"},
        {"inactive, busy user", with([](auto& s) { s.userIdleSeconds = 0; }), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.snapshot.waitReason(), c.reason);
    }
}
