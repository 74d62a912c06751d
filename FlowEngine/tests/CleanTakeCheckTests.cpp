/*
 * Checks how a recorded take is judged: the estimated length once rendered, and the issues found,
 * with their codes, texts and order. The issue tests mostly start from goodSteps(), which gives no
 * cause for complaint, and then spoil single steps or the last screen, so that each issue can be
 * traced to one change. Steps and times are plain values, so no studio or clock is needed.
 */
#include <gtest/gtest.h>

#include "FlowEngine/CleanTakeCheck.h"

namespace clipmoor {
namespace {

// The defaults describe a step without fault, so a test names only what it spoils.
TakeStep step(std::int64_t index, double tMs, bool ok = true, bool changed = true,
              std::optional<std::string> caption = "Open it",
              FlowStep::Action action = FlowStep::Action::tap) {
    TakeStep s;
    s.index = index;
    s.tMs = tMs;
    s.ok = ok;
    s.screenChanged = changed;
    s.caption = std::move(caption);
    s.action = action;
    return s;
}

// Six good steps 2.5 s apart: nothing to say about them.
std::vector<TakeStep> goodSteps() {
    std::vector<TakeStep> steps;
    // The times run from 1000 to 13500 ms. With an end at 16000 that makes six gaps of 2.5 s plus
    // 1 s, an estimate of 16 s, just above the 15 s asked for.
    for (int i = 0; i < 6; ++i)
        steps.push_back(step(i, 1000 + 2500.0 * i));
    return steps;
}

// Comparing codes alone checks which issues appear and in what order, apart from their wording.
std::vector<std::string> codes(const std::vector<TakeIssue>& issues) {
    std::vector<std::string> found;
    for (const TakeIssue& issue : issues)
        found.push_back(issue.code);
    return found;
}

TEST(CleanTakeCheck, RenderedEstimateClampsGapsAndRoundsToTenths) {
    // Each gap, the one to the end included, counts between 0 and 2.5 s, and 1 s is added to the
    // sum. A take without steps gives 0, not that single second.
    struct Case {
        std::vector<double> times;
        double end;
        double estimate;
    } cases[] = {
        {{}, 9000, 0},
        {{1000, 2200, 6000}, 7000, 5.7},                 // 1.2 + 2.5 (3.8 clamped) + 1.0 + 1
        {{0, 1000, 2000, 3000, 4000, 5000}, 6000, 7.0},  // six gaps of 1 s
        {{0, 10000}, 10000, 3.5},                        // a 10 s gap counts 2.5 s, the end gap 0
        {{5000, 3000}, 4000, 2.0},                       // backwards counts 0, then 1 s to the end
        {{0}, 40, 1.0},                                  // 1.04 rounds down
        {{0}, 50, 1.1},                                  // 1.05: half away from zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        EXPECT_DOUBLE_EQ(CleanTakeCheck::renderedEstimate(c.times, c.end), c.estimate);
    }
}

TEST(CleanTakeCheck, IssuesComeInTheirFixedOrderWithTheirTexts) {
    // Without steps this is the only issue; the take is not also called too short.
    EXPECT_EQ(CleanTakeCheck::issues({}, std::nullopt, false, 5000),
              (std::vector<TakeIssue>{{"no_steps", "No step with a caption was recorded.", std::nullopt}}));

    std::vector<TakeStep> five = goodSteps();
    // Leaves steps from 1000 to 11000 ms. With the end at 12000 the estimate is 4 * 2.5 + 1 + 1 =
    // 12.0 s, the figure in the second message.
    five.pop_back();
    five[1] = step(1, 3500, false, false, std::nullopt);  // failed, no note: "error"
    five[2] = step(2, 6000, true, false, std::nullopt);   // a no-op without caption
    ScreenState last;
    last.keyboard = true;
    last.alert = "Allow notifications?";
    const std::vector<TakeIssue> issues = CleanTakeCheck::issues(five, last, false, 12000);
    EXPECT_EQ(codes(issues), (std::vector<std::string>{"too_few_steps", "too_short", "failed_step",
                                                       "no_op_step", "keyboard_up", "ends_on_alert"}));
    EXPECT_EQ(issues[0].message, "5 steps; plan 6-8 steps that show the feature end to end.");
    EXPECT_EQ(issues[1].message, "Rendered estimate 12.0 s is under 15 s; add steps.");
    EXPECT_EQ(issues[2].message, "Step 2 (tap) did not complete: error");
    // The message counts steps from 1, while the field holds the index from 0.
    EXPECT_EQ(issues[2].step, 1);
    EXPECT_EQ(issues[3].message,
              "Step 3 \"\" did not change the screen; pick an element that does something or drop the step.");
    EXPECT_EQ(issues[3].step, 2);
    EXPECT_EQ(issues[5].message, "The take ends on an alert (Allow notifications?).");

    // Six steps over 15 s: clean without a last screen, and with an open keyboard the app keeps open.
    EXPECT_TRUE(CleanTakeCheck::issues(goodSteps(), std::nullopt, false, 16000).empty());
    ScreenState keyboardOnly;
    keyboardOnly.keyboard = true;
    EXPECT_TRUE(CleanTakeCheck::issues(goodSteps(), keyboardOnly, true, 16000).empty());
    // The same take and screen as above: the third argument alone decides whether an open keyboard
    // is an issue.
    EXPECT_EQ(codes(CleanTakeCheck::issues(goodSteps(), keyboardOnly, false, 16000)),
              std::vector<std::string>{"keyboard_up"});
}

TEST(CleanTakeCheck, AFailedStepIsNeverAlsoANoOpAndNotesAreQuoted) {
    std::vector<TakeStep> steps = goodSteps();
    // This step both failed and left the screen unchanged, so it meets both conditions, but only
    // the failure is reported.
    steps[3] = step(3, 8500, false, false, "Save", FlowStep::Action::typeText);
    steps[3].note = "typed text not found in a field";
    const std::vector<TakeIssue> issues = CleanTakeCheck::issues(steps, std::nullopt, false, 16000);
    ASSERT_EQ(codes(issues), std::vector<std::string>{"failed_step"});
    EXPECT_EQ(issues[0].message, "Step 4 (type_text) did not complete: typed text not found in a field");
}

TEST(CleanTakeCheck, DecimalsAreShortestWithOneDigitAfterThePoint) {
    // A whole number keeps one zero after the point, so lengths in messages read alike.
    EXPECT_EQ(CleanTakeCheck::decimal(9), "9.0");
    EXPECT_EQ(CleanTakeCheck::decimal(12.3), "12.3");
    EXPECT_EQ(CleanTakeCheck::decimal(0), "0.0");
}

}  // namespace
}  // namespace clipmoor
