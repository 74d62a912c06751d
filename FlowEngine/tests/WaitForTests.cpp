/*
 * Checks the wait_for tool, which waits for an element to appear or go, or, without a usable
 * element, for the screen to be still. Time is read from the fixture's clock, so waits are
 * compared in exact seconds. The driver's queued screens decide when a condition comes true, and
 * its call log shows how many reads that took. With a take running, the tests also check what a
 * wait adds to the recorded flow.
 */
#include <gtest/gtest.h>

#include "StudioFixture.h"

namespace clipmoor::testing {
namespace {

class WaitForTest : public StudioTest {
  protected:
    void SetUp() override { prepare(signInScreen()); }
};

// The time-out is kept between 0.1 and 60 s and is 10 s when not given. The hint cuts off to whole
// seconds: 50 ms is raised to 100 ms and reads as 0 s, and 1500 ms reads as 1 s.
TEST_F(WaitForTest, TimeOutsAreClampedAndNamedInWholeSeconds) {
    struct Case {
        const char* arguments;
        double waitedAtLeast, waitedAtMost;
        const char* hint;
    } cases[] = {
        {R"({"label": "Missing"})", 10.0, 10.5, R"({"label":"Missing"} is not on screen after 10 s.)"},
        {R"({"label": "Missing", "timeout_ms": 50})", 0.1, 0.5,
         R"({"label":"Missing"} is not on screen after 0 s.)"},
        {R"({"label": "Missing", "timeout_ms": 1500})", 1.5, 2.0,
         R"({"label":"Missing"} is not on screen after 1 s.)"},
        {R"({"label": "Missing", "timeout_ms": 90000})", 60.0, 60.5,
         R"({"label":"Missing"} is not on screen after 60 s.)"},
        {R"({"label": "Sign in", "gone": true, "timeout_ms": 300})", 0.29, 0.8,
         R"({"label":"Sign in"} is still present after 0 s.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const double start = clock.monotonicSeconds();
        const ToolError error = failure("wait_for", args(c.arguments));
        const double waited = clock.monotonicSeconds() - start;
        EXPECT_EQ(error.code, "timeout");
        EXPECT_EQ(error.hint, c.hint);
        EXPECT_EQ(error.details->get("screen_id")->stringValue(), "s1");
        EXPECT_GE(waited, c.waitedAtLeast);
        EXPECT_LE(waited, c.waitedAtMost);
    }
}

TEST_F(WaitForTest, PresentAbsentAndNth) {
    // Already there: one snapshot and one settle.
    call("wait_for", args(R"({"label": "Email"})"));
    EXPECT_EQ(driver->count("snapshot"), 3u);
    driver->clearCalls();
    call("wait_for", args(R"({"label": "Nothing here", "gone": true})"));
    EXPECT_EQ(driver->count("snapshot"), 3u);
    driver->clearCalls();
    // "Email" matches once, so nth 1 is absent: gone holds at once.
    call("wait_for", args(R"({"label": "Email", "nth": 1, "gone": true})"));
    EXPECT_EQ(driver->count("snapshot"), 3u);
}

TEST_F(WaitForTest, AnElementThatAppearsLaterEndsTheWait) {
    ScreenState later = signInScreen();
    later.elements.push_back(element("StaticText", "Loaded"));
    // The condition is met at the third read, well before the default 10 s. The new text also
    // makes a new screen, hence number 2 below.
    driver->queue({signInScreen(), signInScreen(), later});
    const double start = clock.monotonicSeconds();
    call("wait_for", args(R"({"label": "Loaded"})"));
    EXPECT_LT(clock.monotonicSeconds() - start, 2.0);
    EXPECT_EQ(StudioTestAccess::screenNumber(*studio), 2);
}

TEST_F(WaitForTest, NegativeNthAndIndexOnlySelectorsAreRefused) {
    for (const char* arguments :
         {R"({"label": "Email", "nth": -1})", R"({"index": 2, "screen_id": "s1"})", R"({"index": 2})"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(failure("wait_for", args(arguments)).code, "bad_request");
    }
    // The arguments are refused before the screen is read, so a bad selector costs no driver call.
    EXPECT_TRUE(driver->calls().empty());
}

TEST_F(WaitForTest, StillnessWaitClampsStableTimeToTheTimeOut) {
    // Only nth: no element wait, the stillness wait.
    const double start = clock.monotonicSeconds();
    call("wait_for", args(R"({"nth": 1, "stable_ms": 1000})"));
    // The screen never changes here, so the wait lasts just the 1000 ms asked for.
    EXPECT_NEAR(clock.slept().count(), 1.0, 1e-9);
    EXPECT_LT(clock.monotonicSeconds() - start, 1.2);

    // A stillness longer than the time-out could hold the gate for ever; it ends by the time-out.
    TakeBuilder& take = startTake();
    const double before = clock.monotonicSeconds();
    JSONValue result = call("wait_for", args(R"({"stable_ms": 9000000000000, "timeout_ms": 2000})"));
    EXPECT_LT(clock.monotonicSeconds() - before, 2.5);
    ASSERT_EQ(take.flowSteps.size(), 1u);
    // The flow keeps the value as requested; the clamp applies to the wait, not to the record.
    EXPECT_EQ(take.flowSteps[0].stableMs, 9000000000000);
    EXPECT_EQ(take.flowSteps[0].timeoutMs, 2000);
    EXPECT_FALSE(take.flowSteps[0].caption());
    // A stillness wait is saved for replay in the flow but does not count as a step of the take.
    EXPECT_TRUE(take.steps.empty());
    EXPECT_FALSE(result.get("step"));

    // A screen that keeps changing never becomes still. The wait then ends without an error, and
    // the result marks the screen as animating.
    driver->changing = true;
    result = call("wait_for", args(R"({"stable_ms": -5, "timeout_ms": 500})"));
    EXPECT_TRUE(result.get("screen")->get("animating"));
}

TEST_F(WaitForTest, ATimedOutWaitAddsNothingToTheFlow) {
    TakeBuilder& take = startTake();
    failure("wait_for", args(R"({"label": "Missing", "timeout_ms": 200})"));
    EXPECT_TRUE(take.flowSteps.empty());
    call("wait_for", args(R"({"label": "Email", "screen_id": "s1"})"));
    ASSERT_EQ(take.flowSteps.size(), 1u);
    // The screen id is dropped from the saved target, since it names a screen of this session and
    // would mean nothing in a replay.
    EXPECT_EQ(take.flowSteps[0].target, (ElementSelector{.label = "Email"}));
}

}  // namespace
}  // namespace clipmoor::testing
