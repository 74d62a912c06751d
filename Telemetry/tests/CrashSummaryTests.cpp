// Crashes and hangs turned into exception records: the frame walk over a call-stack tree and the
// type, message and extra properties of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Telemetry/CrashSummary.h"

namespace clipmoor {
namespace {

// A single line of nested frames whose offset equals their depth, so a test can tell where a walk
// stopped. A depth of 0 gives an empty list.
std::string chain(int depth) {
    std::string json = "[]";
    // Built from the inside out: for depth 2, frame 1 is written first and then wrapped by frame
    // 0.
    for (int i = depth - 1; i >= 0; --i) {
        json = R"([{"binaryName":"Clipmoor","offsetIntoBinaryTextSegment":)" + std::to_string(i) +
               R"(,"subFrames":)" + json + "}]";
    }
    return json;
}

// Catches the wrong thread's stack, siblings followed, an unbounded walk, and a damaged tree that
// throws instead of giving no frames.
TEST(CrashFrames, WalkTheAttributedStack) {
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::string> frames;
    };
    // In the first case "x" is a sibling of the attributed root frame and must not appear in the
    // result.
    const std::vector<Case> cases = {
        {"second stack attributed",
         R"({"callStacks":[{"callStackRootFrames":[{"binaryName":"libc.so.6","offsetIntoBinaryTextSegment":1}]},)"
         R"({"threadAttributed":true,"callStackRootFrames":[{"binaryName":"Clipmoor","offsetIntoBinaryTextSegment":7,)"
         R"("subFrames":[{"binaryName":"libQt6Core.so.6","offsetIntoBinaryTextSegment":9}]},{"binaryName":"x"}]}]})",
         {"Clipmoor+7", "libQt6Core.so.6+9"}},
        {"none attributed takes the first",
         R"({"callStacks":[{"callStackRootFrames":[{"binaryName":"a","offsetIntoBinaryTextSegment":1}]},)"
         R"({"callStackRootFrames":[{"binaryName":"b"}]}]})",
         {"a+1"}},
        {"missing name and offset", R"({"callStacks":[{"callStackRootFrames":[{}]}]})", {"?+0"}},
        {"75 nested frames give 60", R"({"callStacks":[{"callStackRootFrames":)" + chain(75) + "}]}", {}},
        {"not JSON", "{", {}},
        {"no stacks", R"({"callStacks":[]})", {}},
        {"stacks not objects", R"({"callStacks":[1]})", {}},
        {"empty stack", R"({"callStacks":[{}]})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = CrashFrames::fromTree(c.json);
        // Checked by count and last frame instead of a list of 60. Offsets start at 0, so the
        // sixtieth frame is "Clipmoor+59"; the frames field of this case is unused.
        if (std::string(c.name).starts_with("75")) {
            // Stops the test on a wrong count, since back() on an empty list would be undefined.
            ASSERT_EQ(frames.size(), 60u);
            EXPECT_EQ(frames.back(), "Clipmoor+59");
        } else {
            EXPECT_EQ(frames, c.frames);
        }
    }
}

// Catches the exception type preferring the Mach type over the signal, a reason ignored, the code
// left out, and hang buckets off by one at their bounds.
TEST(CrashSummary, CrashAndHangExceptions) {
    // Has both an exception type and a signal, so the result shows which one wins.
    CrashSummary both{.appVersion = "7", .exceptionType = 1, .signal = 11};
    EXPECT_EQ(exceptionFromCrash(both).type, "signal_11");
    EXPECT_EQ(exceptionFromCrash(both).message, "signal_11");
    both.terminationReason = "Namespace SIGNAL, Code 11";
    EXPECT_EQ(exceptionFromCrash(both).message, "Namespace SIGNAL, Code 11");
    // No signal this time, so the type must fall back to the exception type.
    const TelemetryException mach =
        exceptionFromCrash({.appVersion = "7", .exceptionType = 1, .exceptionCode = 2});
    EXPECT_EQ(mach.type, "exc_1");
    EXPECT_EQ(mach.extra.at("exception_code"), JSONValue(2));
    EXPECT_EQ(mach.extra.at("crashed_version"), JSONValue("7"));
    EXPECT_EQ(exceptionFromCrash({}).type, "crash");
    // Ties the two halves together: the kind set for a crash must be one that isUrgent() knows.
    EXPECT_TRUE(TelemetryEvent::exception(mach).isUrgent());

    struct Case {
        double seconds;
        const char* bucket;
        std::int64_t ms;
    };
    // Each bucket includes its lower bound, so 1, 3 and 10 open a new one. Milliseconds are cut,
    // not rounded: 2.9999 s gives 2999. Negative and NaN durations count as 0.
    for (const Case& c : {Case{0.5, "lt1s", 500}, Case{1, "1-3s", 1000}, Case{2.9999, "1-3s", 2999},
                          Case{3, "3-10s", 3000}, Case{10, "10s+", 10000}, Case{-1, "lt1s", 0},
                          Case{std::numeric_limits<double>::quiet_NaN(), "lt1s", 0}}) {
        SCOPED_TRACE(c.seconds);
        const TelemetryException hang = exceptionFromHang(c.seconds, "7", {});
        EXPECT_EQ(hang.extra.at("hang_bucket"), JSONValue(c.bucket));
        EXPECT_EQ(hang.extra.at("hang_ms"), JSONValue(c.ms));
        EXPECT_EQ(hang.message, "Main thread hung for " + std::to_string(c.ms) + " ms");
        // With no frames there is nothing to name the hang after.
        EXPECT_EQ(hang.type, "unknown");
    }
    // Infinity has no integer value, and converting it directly would be undefined; the test asks
    // only for a positive number in the top bucket.
    const TelemetryException huge = exceptionFromHang(std::numeric_limits<double>::infinity(), "7", {});
    EXPECT_EQ(huge.extra.at("hang_bucket"), JSONValue("10s+"));
    EXPECT_GT(*huge.extra.at("hang_ms").intValue(), 0);
    // The first frame of the app itself names the hang, ahead of the library frame above it; with
    // library frames only, the first of those is used.
    EXPECT_EQ(exceptionFromHang(0.6, "7", {"libc.so.6+1", "Clipmoor+42", "Clipmoor+7"}).type, "Clipmoor+42");
    EXPECT_EQ(exceptionFromHang(0.6, "7", {"libc.so.6+1"}).type, "libc.so.6+1");
}

}  // namespace
}  // namespace clipmoor
