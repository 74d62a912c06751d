/*
 * Runs the studio's action tools against the fake driver and a manual clock, and checks three
 * results: the JSON answer, the driver's call log and the take left by recording. A test prepares
 * a screen, may start a take, and then calls tools by name with JSON arguments. While a take runs,
 * input tools need a caption and keep their distance from the step before, so several tests move
 * the clock on by 3 s between steps. The app's reactions are played by onInput, which changes the
 * screen that the next snapshot reads.
 */
#include <gtest/gtest.h>

#include "StudioFixture.h"

namespace clipmoor::testing {
namespace {

// The frames put the centre of Save at 120,322 and of Name at 120,122, the points seen in the call
// log. The two images have neither label nor id, so only role and nth tell them apart.
ScreenState formScreen() {
    UIElement field = element("TextField", "Name", Rect(20, 100, 200, 44), "name");
    return screenOf({element("Button", "Save", Rect(20, 300, 200, 44)), field,
                     element("Image", std::nullopt, Rect(0, 0, 10, 10)),
                     element("Image", std::nullopt, Rect(0, 20, 10, 10))},
                    "Form");
}

TEST_F(StudioTest, TapOnAStaticScreenCostsOneSnapshotBeforeAndTwoAfter) {
    prepare(formScreen());
    call("tap", args(R"({"label": "Save"})"));  // the first read settles: the screen was unknown
    driver->clearCalls();
    const JSONValue result = call("tap", args(R"({"label": "Save"})"));
    // One read for the action, one for the resolution, the tap, then a settle of two snapshots.
    EXPECT_EQ(driver->calls(),
              (std::vector<std::string>{"snapshot", "snapshot", "tap 120,322 Save", "snapshot", "snapshot"}));
    EXPECT_EQ(result.get("tapped")->get("label")->stringValue(), "Save");
    EXPECT_EQ(result.get("method")->stringValue(), "touch");
    EXPECT_EQ(result.get("ok")->boolValue(), true);
    // The screen is the same before and after both taps, so it keeps its first number.
    EXPECT_EQ(result.get("screen")->get("screen_id")->stringValue(), "s1");
    // Step numbers exist only while a take is recording.
    EXPECT_FALSE(result.get("step"));
}

TEST_F(StudioTest, PointTapsAndElementTaps) {
    prepare(formScreen());
    // A label beside x and y wins over the point: the third case taps Save at 120,322, not 1,2.
    // Role and nth do not, so in the second case it does not matter that the screen has no fourth
    // button.
    struct Case {
        const char* arguments;
        const char* logged;
        const char* tapped;
    } cases[] = {
        {R"({"x": 120, "y": 300})", "tap 120,300", R"({"point": [120, 300]})"},
        {R"({"x": 120, "y": 300, "role": "Button", "nth": 3})", "tap 120,300", R"({"point": [120, 300]})"},
        {R"({"x": 1, "y": 2, "label": "Save"})", "tap 120,322 Save",
         R"({"role": "Button", "label": "Save"})"},
        {R"({"id": "name"})", "tap 120,122 Name", R"({"role": "TextField", "label": "Name", "id": "name"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        driver->clearCalls();
        const JSONValue result = call("tap", args(c.arguments));
        const auto calls = driver->calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.logged), calls.end());
        EXPECT_EQ(*result.get("tapped"), args(c.tapped));
    }
    // Half a point is no target, and the refusal lists what would be one.
    const ToolError onlyX = failure("tap", args(R"({"x": 5})"));
    EXPECT_EQ(onlyX.hint, "Give id, label, value, role or index (+ screen_id), or x and y.");
}

// The centre of this frame is 120,122, so a tap at 30,110 can only come from the activation point.
TEST_F(StudioTest, ActivationPointWinsOverTheFrameCentre) {
    UIElement button = element("Button", "Go", Rect(20, 100, 200, 44));
    button.activationPoint = Point{30, 110};
    prepare(screenOf({button}));
    call("tap", args(R"({"label": "Go"})"));
    const auto calls = driver->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "tap 30,110 Go"), calls.end());
}

TEST_F(StudioTest, RecordedTapStepEventsAndFlow) {
    prepare(formScreen());
    TakeBuilder& take = startTake();
    // The new screen has another title than "Form", which is what brings the screenChange event
    // besides the changed flag.
    driver->onInput = [](FakeDriver& d, const std::string& input) {
        if (input.starts_with("tap"))
            d.show(screenOf({element("StaticText", "Saved", Rect(0, 0, 100, 20))}, "Done"));
    };
    const JSONValue result = call("tap", args(R"({"label": "Save", "caption": "Save it", "zoom": "on"})"));
    // The answer counts steps from 1, while the events below refer to the same step by its index,
    // 0.
    EXPECT_EQ(result.get("step")->intValue(), 1);
    ASSERT_EQ(take.steps.size(), 1u);
    const TakeStep& step = take.steps[0];
    EXPECT_EQ(step.action, FlowStep::Action::tap);
    EXPECT_EQ(step.caption, "Save it");
    EXPECT_TRUE(step.screenChanged);
    EXPECT_EQ(step.screenTitle, "Done");
    EXPECT_EQ(step.zoom, ZoomChoice::on);
    EXPECT_EQ(step.keyboard, false);
    ASSERT_EQ(take.events.size(), 3u);
    EXPECT_EQ(take.events[0].kind, TakeEvent::Kind::caption);
    EXPECT_EQ(take.events[1].kind, TakeEvent::Kind::tap);
    EXPECT_EQ(take.events[1].rect, Rect(20, 300, 200, 44));
    EXPECT_EQ(take.events[2].kind, TakeEvent::Kind::screenChange);
    EXPECT_EQ(take.events[2].label, "Done");
    // The screen change is seen only after the tap, yet it carries the step's own time like the
    // other two events.
    for (const TakeEvent& e : take.events) {
        EXPECT_EQ(e.step, 0);
        EXPECT_EQ(e.tMs, step.tMs);
    }
    ASSERT_EQ(take.flowSteps.size(), 1u);
    EXPECT_EQ(take.flowSteps[0].label, "Save");
    EXPECT_EQ(take.flowSteps[0].role, "Button");
    EXPECT_EQ(take.settledDigests.size(), 1u);
}

// nth counts from 0, so 1 is the second image, at 0,20 and 10 x 10 in size, with its centre at
// 5,25. The flow keeps that point and leaves the role out.
TEST_F(StudioTest, FlowStepOfAnElementKnownOnlyByRoleStoresThePoint) {
    prepare(formScreen());
    TakeBuilder& take = startTake();
    call("tap", args(R"({"role": "Image", "nth": 1, "caption": "Look"})"));
    ASSERT_EQ(take.flowSteps.size(), 1u);
    EXPECT_EQ(take.flowSteps[0].x, 5);
    EXPECT_EQ(take.flowSteps[0].y, 25);
    EXPECT_FALSE(take.flowSteps[0].role);
}

TEST_F(StudioTest, CaptionRuleAndStepSpacing) {
    prepare(formScreen());
    startTake();
    for (const char* caption : {R"({"label": "Save"})", R"({"label": "Save", "caption": " \t\u2003"})"}) {
        const ToolError error = failure("tap", args(caption));
        EXPECT_EQ(error.code, "caption_required");
        EXPECT_EQ(error.hint, "A take is recording: give this step a viewer-facing `caption` (<= 8 words).");
    }
    // The caption is checked before the screen is read, so a refused step costs no snapshot.
    EXPECT_TRUE(driver->calls().empty());
    // wait_for needs no caption.
    EXPECT_NO_THROW(call("wait_for", args(R"({"label": "Save"})")));

    TakeBuilder& take = *StudioTestAccess::builder(*studio);
    // A step added by hand gets a digest beside it, because a recorded step leaves one of each.
    take.steps.push_back(TakeStep{});
    take.settledDigests.push_back("x");
    // Puts the last step 1800 ms back. Steps are kept 2500 ms apart, so 700 ms remain to be slept.
    take.steps.back().tMs = take.takeTime(static_cast<std::uint64_t>(clock.monotonic().count())) - 1800;
    // Taking the difference keeps whatever wait_for slept out of the sum.
    const double sleptBefore = clock.slept().count();
    call("press", args(R"({"key": "tab", "caption": "Next field"})"));
    // 700 ms of spacing, then the reaction delay and the settle's stable interval.
    EXPECT_NEAR(clock.slept().count() - sleptBefore, 0.7 + 0.25 + 0.4, 1e-6);
}

TEST_F(StudioTest, NoSpacingSleepOnceTheSpacingHasPassed) {
    prepare(formScreen());
    TakeBuilder& take = startTake();
    take.steps.push_back(TakeStep{});
    take.settledDigests.push_back("x");
    // 2600 ms is just over the 2500 ms of spacing.
    take.steps.back().tMs = take.takeTime(static_cast<std::uint64_t>(clock.monotonic().count())) - 2600;
    call("tap", args(R"({"label": "Save", "caption": "Save"})"));
    // A settle for the unknown screen, a reaction delay and a settle: nothing for spacing.
    EXPECT_NEAR(clock.slept().count(), 0.4 + 0.25 + 0.4, 1e-6);
}

TEST_F(StudioTest, LateChangeIsCountedForThePreviousStep) {
    prepare(formScreen());
    TakeBuilder& take = startTake();
    call("tap", args(R"({"label": "Save", "caption": "One"})"));
    ASSERT_FALSE(take.steps[0].screenChanged);
    // The text turns up after step One has settled, so only the reading before the second tap can
    // find it.
    driver->show(screenOf({element("Button", "Save", Rect(20, 300, 200, 44)), element("StaticText", "Saved")},
                          "Form"));
    // Longer than the step spacing, so the second tap does not wait.
    clock.advance(std::chrono::seconds(3));
    call("tap", args(R"({"label": "Save", "caption": "Two"})"));
    // The flag of a step already recorded is changed afterwards, so a step's result is final only
    // once the next action has looked at the screen.
    EXPECT_TRUE(take.steps[0].screenChanged);
    // Same title: no screen-change event for the change.
    for (const TakeEvent& e : take.events)
        EXPECT_NE(e.kind, TakeEvent::Kind::screenChange);
}

TEST_F(StudioTest, SettleStaticAndChangingScreens) {
    prepare(formScreen());
    driver->clearCalls();
    ScreenState settled = StudioTestAccess::settle(*studio, *driver, std::chrono::seconds(3), std::nullopt);
    // Two equal reads in a row are enough to call a screen settled.
    EXPECT_EQ(driver->count("snapshot"), 2u);
    EXPECT_FALSE(settled.animating);
    EXPECT_EQ(StudioTestAccess::screenNumber(*studio), 1);
    StudioTestAccess::settle(*studio, *driver, std::chrono::seconds(3), std::nullopt);
    // The number goes up for a new screen, not for each settle.
    EXPECT_EQ(StudioTestAccess::screenNumber(*studio), 1);

    // From here each snapshot carries a new timer label, so no two reads agree and settle can end
    // only by its timeout.
    driver->changing = true;
    const double start = clock.monotonicSeconds();
    settled = StudioTestAccess::settle(*studio, *driver, std::chrono::seconds(3), std::nullopt);
    EXPECT_TRUE(settled.animating);
    EXPECT_GT(clock.monotonicSeconds() - start, 3.0);
    // The timeout is checked between reads, so it may be overrun, but by no more than one stable
    // interval of 0.4 s plus 0.1 s.
    EXPECT_LT(clock.monotonicSeconds() - start, 3.0 + 0.4 + 0.1 + 1e-9);
    EXPECT_EQ(StudioTestAccess::formattedScreen(*studio).get("animating")->stringValue(),
              "the screen kept changing (spinner/animation); this is the latest state");
}

TEST_F(StudioTest, TypeTextVerifiesSubmitsAndMasks) {
    UIElement field = element("SecureTextField", "Password", Rect(20, 100, 200, 44));
    field.focused = true;
    prepare(screenOf({field}));
    TakeBuilder& take = startTake();
    // The lambda owns a copy of the field and plays the app: substr(5) cuts off "type " and the
    // rest becomes the field's value, which lets the studio verify the text.
    driver->onInput = [field](FakeDriver& d, const std::string& input) mutable {
        if (input.starts_with("type ")) {
            field.value = input.substr(5);
            d.show(screenOf({field}));
        }
    };
    const JSONValue result =
        call("type_text", args(R"({"text": "hunter2", "mask": true, "submit": true, "caption": "Sign in"})"));
    EXPECT_EQ(result.get("typed")->stringValue(), "(masked)");
    EXPECT_EQ(result.get("verified")->boolValue(), true);
    EXPECT_EQ(result.get("ok")->boolValue(), true);
    // The settled field shows the text; the answer never does.
    EXPECT_EQ(result.jsonString().find("hunter2"), std::string::npos) << result.jsonString();
    // One bullet stands for each of the seven characters of the text.
    EXPECT_NE(result.jsonString().find("•••••••"), std::string::npos);
    const auto calls = driver->calls();
    // The submit comes before the last reading, so the answer describes the screen after Return.
    EXPECT_EQ(calls.back(), "snapshot");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "press return"), calls.end());
    ASSERT_EQ(take.steps.size(), 1u);
    EXPECT_TRUE(take.steps[0].endMs);
    EXPECT_EQ(take.events[1].text, "•••••••");
    EXPECT_EQ(take.events[1].masked, true);
    // Masking covers the answer and the event, while the flow step keeps the plain text. Code that
    // shows a flow has to allow for that.
    EXPECT_EQ(take.flowSteps[0].text, "hunter2");
    // An element-not-found error's screen hides it too.
    const ToolError missing = failure("tap", args(R"({"label": "Nope", "caption": "x"})"));
    // This tap asked for no masking, so the mask set by type_text has to outlive its own call.
    EXPECT_EQ(missing.details->jsonString().find("hunter2"), std::string::npos);
}

TEST_F(StudioTest, TypeTextRefusals) {
    prepare(screenOf({element("TextField", "Name", Rect(20, 100, 200, 44))}));
    EXPECT_EQ(failure("type_text", args(R"({"text": ""})")).hint, "`text` is required.");
    // Empty text is refused before the screen is read; a missing focus can be found only by
    // reading it, but still before anything is typed.
    EXPECT_TRUE(driver->calls().empty());
    const ToolError unfocused = failure("type_text", args(R"({"text": "hi"})"));
    EXPECT_EQ(unfocused.code, "no_focused_field");
    EXPECT_EQ(driver->count("type"), 0u);
}

TEST_F(StudioTest, LostKeystrokesOnAMacAreSetDirectlyOnce) {
    UIElement field = element("TextField", "Name", Rect(20, 100, 200, 44), std::nullopt, "ab");
    field.focused = true;
    field.handle = 1;
    prepare(screenOf({field}), TargetKind::macos);
    driver->canSetValue = true;
    // This app loses keystrokes: "type cd" leaves the value at "ab" and only renews the handle
    // from 1 to 2. The studio then sets the old value plus the lost text, "abcd", which substr(9)
    // takes out of the line.
    driver->onInput = [field](FakeDriver& d, const std::string& input) mutable {
        // Each screen read names the field anew, as a desktop app's snapshot does.
        ++field.handle;
        if (input.starts_with("setValue "))
            field.value = input.substr(9);
        d.show(screenOf({field}));
    };
    const JSONValue result = call("type_text", args(R"({"text": "cd"})"));
    EXPECT_EQ(driver->count("setValue abcd"), 1u);
    EXPECT_EQ(result.get("verified")->boolValue(), true);
    // Handle 1 belongs to the screen read before typing; using it would address an element that is
    // gone.
    EXPECT_EQ(driver->setValueHandles, std::vector<std::int64_t>{2})
        << "the field of the screen after typing";

    // With direct setting refused as well, there is no second way in, and the answer has to report
    // the loss.
    driver->canSetValue = false;
    const JSONValue lost = call("type_text", args(R"({"text": "zz"})"));
    EXPECT_EQ(lost.get("ok")->boolValue(), false);
    EXPECT_EQ(lost.get("warning")->stringValue(),
              "The text did not show up in a field (keystrokes lost?). Check the screen; retype or retake.");
}

TEST_F(StudioTest, SwipeDirectionsPointsAndDuration) {
    prepare(formScreen());
    TakeBuilder& take = startTake();
    JSONValue result = call("swipe", args(R"({"direction": "left", "caption": "Reveal"})"));
    const JSONValue::Array& from = *result.get("swiped")->get("from")->asArray();
    const JSONValue::Array& to = *result.get("swiped")->get("to")->asArray();
    EXPECT_NEAR(*from[0].numberValue(), 361.8, 1e-9);
    EXPECT_NEAR(*to[0].numberValue(), 40.2, 1e-9);
    EXPECT_EQ(from[1], to[1]);
    EXPECT_EQ(take.flowSteps.back().direction, "left");
    // The flow stores a duration only if the caller gave one; the driver still gets the default of
    // 0.3 s, as the log line below shows.
    EXPECT_FALSE(take.flowSteps.back().durationMs);
    EXPECT_EQ(driver->count("swipe 361.800000,437.000000 -> 40.200000,437.000000 0.300000"), 1u);

    clock.advance(std::chrono::seconds(3));
    result =
        call("swipe", args(R"({"from": [500, -3], "to": [1, 2], "duration_ms": 800, "caption": "Drag"})"));
    // Points given by the caller are passed on as they are, even outside the screen, unlike those
    // worked out from a direction.
    EXPECT_EQ(*result.get("swiped"), args(R"({"from": [500, -3], "to": [1, 2]})"));
    EXPECT_EQ(take.flowSteps.back().durationMs, 800);

    // A malformed `from` is refused even where the direction alone would do. The bounds of the
    // duration are inclusive: 10001 is refused here and 10000 is accepted at the end of the test.
    struct Case {
        const char* arguments;
        const char* hint;
    } refusals[] = {
        {R"({"from": [1, 2], "caption": "c"})",
         "Give `direction` (optionally with `target`) or `from` and `to`."},
        {R"({"direction": "Left", "caption": "c"})", "direction must be up, down, left or right."},
        {R"({"direction": "up", "from": [1], "caption": "c"})", "Points are [x, y]."},
        {R"({"direction": "up", "duration_ms": -1, "caption": "c"})",
         "`duration_ms` must be between 0 and 10000."},
        {R"({"direction": "up", "duration_ms": 10001, "caption": "c"})",
         "`duration_ms` must be between 0 and 10000."},
    };
    const std::size_t swipes = driver->count("swipe");
    for (const Case& c : refusals) {
        clock.advance(std::chrono::seconds(3));
        const ToolError error = failure("swipe", args(c.arguments));
        EXPECT_EQ(error.code, "bad_request") << c.arguments;
        EXPECT_EQ(error.hint, c.hint);
    }
    // The same count as before the loop shows that no refused swipe reached the driver.
    EXPECT_EQ(driver->count("swipe"), swipes);
    EXPECT_NO_THROW(call("swipe", args(R"({"direction": "up", "duration_ms": 10000, "caption": "c"})")));
}

TEST_F(StudioTest, ScrollClampsTheAmountAndChecksDirectionFirst) {
    prepare(formScreen());
    TakeBuilder& take = startTake();
    // Without an amount 0.5 is used; others are held between 0.1 and 0.8, so 0.05 becomes 0.1 and
    // 2 becomes 0.8. The flow stores the value after clamping.
    struct Case {
        const char* arguments;
        double amount;
    } cases[] = {{R"({"direction": "down", "caption": "c"})", 0.5},
                 {R"({"direction": "down", "amount": 0.05, "caption": "c"})", 0.1},
                 {R"({"direction": "up", "amount": 2, "caption": "c"})", 0.8}};
    for (const Case& c : cases) {
        clock.advance(std::chrono::seconds(3));
        const JSONValue result = call("scroll", args(c.arguments));
        EXPECT_EQ(take.flowSteps.back().amount, c.amount);
        EXPECT_TRUE(result.get("scrolled"));
    }
    EXPECT_EQ(take.events.back().kind, TakeEvent::Kind::scroll);
    // No onInput is set, so the form looks the same after scrolling.
    EXPECT_FALSE(take.steps.back().screenChanged);
    driver->clearCalls();
    EXPECT_EQ(failure("scroll", args(R"({"direction": "Down", "caption": "c"})")).hint,
              "direction must be up, down, left or right.");
    // A wrong direction is refused before any snapshot is taken.
    EXPECT_TRUE(driver->calls().empty());
}

TEST_F(StudioTest, PressLowerCasesAndNotesAKeyboardThatStays) {
    ScreenState keyboardUp = formScreen();
    // Nothing in this test lowers the keyboard, so dismissing it has to fail.
    keyboardUp.keyboard = true;
    prepare(keyboardUp);
    TakeBuilder& take = startTake();
    JSONValue result = call("press", args(R"({"key": "RETURN", "caption": "Go"})"));
    EXPECT_EQ(result.get("pressed")->stringValue(), "return");
    EXPECT_EQ(take.events.back().key, "return");
    EXPECT_EQ(failure("press", args(R"({"caption": "c"})")).hint, "`key` is required.");

    clock.advance(std::chrono::seconds(3));
    result = call("press", args(R"({"key": "dismiss_keyboard", "caption": "Hide"})"));
    EXPECT_EQ(result.get("ok")->boolValue(), false);
    EXPECT_TRUE(result.get("warning"));
    EXPECT_TRUE(StudioTestAccess::keyboardStuck(*studio));
    // The failed dismissal adds no step to the take, yet it stays in the flow, without its
    // caption: one step beside two flow steps. The press without a key left nothing in either.
    EXPECT_EQ(take.steps.size(), 1u);
    EXPECT_EQ(take.flowSteps.size(), 2u);
    EXPECT_FALSE(take.flowSteps.back().caption());
}

TEST_F(StudioTest, MarksNeedACaptionAndATake) {
    prepare(formScreen());
    // The checks run in a fixed order: caption, running take, rect. The bad rect below is
    // therefore named only once a take has started.
    EXPECT_EQ(failure("mark").hint, "`caption` is required.");
    EXPECT_EQ(failure("mark", args(R"({"caption": "Hi", "rect": [1, 2, 3]})")).hint,
              "mark only works while a take is recording.");
    TakeBuilder& take = startTake();
    EXPECT_EQ(failure("mark", args(R"({"caption": "Hi", "rect": [1, 2, 3]})")).hint,
              "rect is [x, y, width, height].");
    // A refused mark leaves no event behind.
    EXPECT_TRUE(take.events.empty());
    const JSONValue result =
        call("mark", args(R"({"caption": "Look here", "rect": [1, 2, 3, 4], "emphasis": ""})"));
    EXPECT_EQ(result, args(R"({"ok": true, "marked": "Look here"})"));
    // A caption of spaces is accepted here, whereas tap refuses one while recording.
    call("mark", args(R"({"caption": "   "})"));
    ASSERT_EQ(take.events.size(), 2u);
    EXPECT_EQ(take.events[0].rect, Rect(1, 2, 3, 4));
    EXPECT_EQ(take.events[0].label, "");
    // A mark belongs to no step: it adds an event and a flow step, but leaves the list of steps
    // and the driver alone.
    EXPECT_FALSE(take.events[0].step);
    EXPECT_EQ(take.flowSteps.size(), 2u);
    EXPECT_TRUE(take.steps.empty());
    EXPECT_TRUE(driver->calls().empty());
}

}  // namespace
}  // namespace clipmoor::testing
