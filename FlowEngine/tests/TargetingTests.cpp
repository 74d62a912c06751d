/*
 * Drives the tap tool through the studio fixture and checks how a selector becomes one element on
 * the screen, or an error that helps the caller recover. The fixture's driver supplies scripted
 * screens and logs its calls, so a test compares the logged tap or the thrown ToolError with what
 * it expects. Screens are numbered s1, s2 and so on as they change, and an index is tied to the
 * number it was read from, so the order of calls and queued screens matters in the index tests.
 * The last two tests need no session: they check the selector chosen for a saved flow and the
 * warnings about a first screen.
 */
#include <gtest/gtest.h>

#include "StudioFixture.h"

namespace clipmoor::testing {
namespace {

class TargetingTest : public StudioTest {
  protected:
    // Preparing shows the sign-in screen, which the tests below then know as s1.
    void SetUp() override { prepare(signInScreen()); }
};

TEST_F(TargetingTest, SelectorsTable) {
    // Both buttons are called "Sign in". The first has the frame 20,300,360,44, so its centre is
    // 20 + 180 = 200 and 300 + 22 = 322; nth 1 is the one at 200,382. A role matches whatever its
    // case, and so does part of a label. An nth or an index without anything to anchor it is a bad
    // request, while an index with a screen id that is not current is stale.
    struct Case {
        const char* selector;
        const char* tapped;  // the tap's log line, or the error code
    } cases[] = {
        {R"({"label": "Sign in"})", "tap 200,322 Sign in"},
        {R"({"label": "Sign in", "nth": 1})", "tap 200,382 Sign in"},
        {R"({"role": "button"})", "tap 200,322 Sign in"},
        {R"({"label": "sign"})", "tap 200,322 Sign in"},
        {R"({"label": "Sign in", "nth": 2})", "element_not_found"},
        {R"({"label": "Sign in", "nth": -1})", "element_not_found"},
        {R"({"nth": 1})", "bad_request"},
        {R"({"index": 1})", "bad_request"},
        {R"({"index": 1, "screen_id": "s9"})", "stale_index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // Without this, a tap logged by an earlier row could satisfy the search below.
        driver->clearCalls();
        try {
            call("tap", args(c.selector));
            const auto calls = driver->calls();
            // One column serves both outcomes: if a row that expects an error taps instead, its
            // error code is not in the log and this check fails.
            EXPECT_NE(std::find(calls.begin(), calls.end(), c.tapped), calls.end());
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, c.tapped);
            // A refused selector must not have touched the app before the error was thrown.
            EXPECT_EQ(driver->count("tap"), 0u);
        }
    }
}

// nth counts from 0, so two matches allow 0 and 1, and 2 is the first value out of range. The hint
// repeats the selector as compact JSON so that the caller sees what was searched for.
TEST_F(TargetingTest, OutOfRangeNthNamesTheCountAndTheSelector) {
    const ToolError error = failure("tap", args(R"({"label": "Sign in", "nth": 2})"));
    EXPECT_TRUE(error.hint.starts_with(
        R"(Only 2 element(s) match {"label":"Sign in","nth":2}; nth 2 is out of range.)"))
        << error.hint;
    EXPECT_EQ(error.details->get("matches")->intValue(), 2);
    EXPECT_EQ(error.retryable, true);
}

TEST_F(TargetingTest, ElementNotFoundOffersTheClosestMatch) {
    const ToolError error = failure("tap", args(R"({"label": "Sign up"})"));
    EXPECT_EQ(error.code, "element_not_found");
    EXPECT_EQ(error.hint,
              R"(No element matches {"label":"Sign up"} on screen s1. Closest: [2] Button "Sign in" )"
              R"(@20,300,360,44)");
    // The fix is a ready call: the same tool with the closest element's label in place of the
    // wrong one.
    ASSERT_TRUE(error.fix);
    EXPECT_EQ((*error.fix)[0].tool, "tap");
    EXPECT_EQ((*error.fix)[0].arguments, args(R"({"label": "Sign in"})"));
    // The count of matches belongs to the out-of-range nth case; here nothing matched, so the key
    // is absent rather than 0.
    EXPECT_FALSE(error.details->get("matches"));
    EXPECT_EQ(error.details->get("screen")->get("screen_id")->stringValue(), "s1");
    // Far names are no candidates: nothing within the edit distance of a long term.
    const ToolError far = failure("tap", args(R"({"label": "Completely different"})"));
    EXPECT_TRUE(far.details->get("closest")->asArray()->empty());
}

// Two extra pieces of advice can apply to the same miss, and their order counts: the first fix is
// the key press that uncovers the screen, the last is the text about a screen with almost no
// elements. One element is few enough to bring the latter.
TEST_F(TargetingTest, KeyboardNoteAndAlmostEmptyScreens) {
    ScreenState sparse = screenOf({element("TextField", "Email", Rect(0, 0, 10, 10), "email")});
    sparse.keyboard = true;
    driver->show(sparse);
    const ToolError error = failure("tap", args(R"({"label": "Password"})"));
    EXPECT_TRUE(error.hint.ends_with(" The keyboard is up and may cover it: press dismiss_keyboard first."))
        << error.hint;
    ASSERT_TRUE(error.fix);
    EXPECT_EQ(error.fix->front().tool, "press");
    EXPECT_TRUE(error.fix->back().text.starts_with("The screen lists almost no elements"));
}

TEST_F(TargetingTest, AnAlertBlocksWithItsButtons) {
    ScreenState alert = screenOf(
        {element("StaticText", "Allow?"), element("Button", "Don't Allow"), element("Button", "Allow")});
    // The quotes inside the alert's text appear unescaped in the hint, unlike those in the
    // selector's JSON.
    alert.alert = "Allow \"Demo\" to use your location?";
    driver->show(alert);
    const ToolError error = failure("tap", args(R"({"label": "Settings"})"));
    EXPECT_EQ(error.code, "alert_blocking");
    EXPECT_EQ(error.hint, R"(An alert ("Allow "Demo" to use your location?") covers the screen, so )"
                          R"({"label":"Settings"} is not reachable. Its buttons: Don't Allow, Allow.)");
    // The static text "Allow?" is left out, since the list holds buttons, in screen order.
    EXPECT_EQ(*error.details->get("buttons"), args(R"(["Don't Allow", "Allow"])"));
    // The first fix picks "Allow" although "Don't Allow" comes before it on the screen.
    EXPECT_EQ(error.fix->at(0).arguments, args(R"({"label": "Allow"})"));
    EXPECT_EQ(error.fix->at(1).arguments, args(R"({"privacy": ["photos"]})"));
}

// A desktop driver's handles belong to its latest read: an index of an unchanged screen taps the
// element as the tap's own read gives it, never the handle of the read the index came from.
TEST_F(TargetingTest, AnIndexOnAnUnchangedScreenTapsTheElementOfTheLatestRead) {
    call("tap", args(R"({"label": "Email"})"));  // s1 is now current
    // Handles encode the read and the position: element 3 of read 8 gets 8 * 100 + 3 = 803, while
    // the same element of read 7 gets 703. The elements are otherwise equal, so the screen counts
    // as unchanged.
    auto read = [](std::int64_t generation) {
        ScreenState screen = signInScreen();
        for (std::size_t i = 0; i < screen.elements.size(); ++i)
            screen.elements[i].handle = generation * 100 + static_cast<std::int64_t>(i);
        return screen;
    };
    // The tap reads the screen once before it resolves the index, and the resolution reads it again.
    driver->queue({read(7), read(8)});
    // Drops the handle of the Email tap above, so that the list holds the index tap alone.
    driver->tappedHandles.clear();
    call("tap", args(R"({"index": 3, "screen_id": "s1"})"));
    EXPECT_EQ(driver->tappedHandles, std::vector<std::int64_t>{803});
}

TEST_F(TargetingTest, StaleIndexReadsNoScreenAndAMovedListFindsTheElementAgain) {
    call("tap", args(R"({"label": "Email"})"));  // s1 is now current
    driver->clearCalls();
    // An index from another screen is refused outright, with no attempt to find the element again,
    // because s0 is not the current screen.
    const ToolError stale = failure("tap", args(R"({"index": 3, "screen_id": "s0"})"));
    EXPECT_EQ(stale.hint,
              "Index 3 is from screen s0; the current screen is s1. Read it and target again (prefer id "
              "or label).");
    EXPECT_EQ(stale.details->get("screen_id")->stringValue(), "s1");
    // The tap's own read of the screen, and nothing else.
    EXPECT_EQ(driver->calls(), std::vector<std::string>{"snapshot"});

    // Unchanged screen: element 3 itself.
    call("tap", args(R"({"index": 3, "screen_id": "s1"})"));
    EXPECT_EQ(driver->count("tap 200,382 Sign in"), 1u);

    // The list moved one row down between the tap's read and the resolution's: the same element,
    // nearest to its old frame.
    ScreenState moved = signInScreen();
    moved.elements.insert(moved.elements.begin(), element("StaticText", "Banner", Rect(0, 0, 402, 20)));
    // Starts at 1 to leave the banner at the top. The old element 3 is now at position 4, and the
    // two "Sign in" centres move from 322 and 382 to 342 and 402. Measured from the old 382 they
    // are 40 and 20 away, so the nearer one is the right one; reusing index 3 would tap the wrong
    // button.
    for (std::size_t i = 1; i < moved.elements.size(); ++i)
        moved.elements[i].frame.y += 20;
    // The first read must still be s1, or the index would be refused as stale before the search
    // for the moved element begins.
    driver->queue({signInScreen(), moved});
    driver->clearCalls();
    call("tap", args(R"({"index": 3, "screen_id": "s1"})"));
    EXPECT_EQ(driver->count("tap 200,402 Sign in"), 1u);

    // Gone: the changed screen's id is in the error.
    driver->queue({moved, screenOf({element("StaticText", "Bye")})});
    // The moved list became s2 in the step before and is queued first here, so the index passes
    // the stale check. The resolution's read then shows a new screen, s3, with nothing to match
    // element 0.
    const ToolError gone = failure("tap", args(R"({"index": 0, "screen_id": "s2"})"));
    EXPECT_EQ(gone.hint, "The screen changed and element 0 is gone.");
    EXPECT_EQ(gone.details->get("screen_id")->stringValue(), "s3");
}

// The order of preference is id, then label with role, then role alone. nth appears only for a
// later twin: the first "OK" needs none because a missing nth already means the first match, while
// the second needs nth 1.
TEST(FlowSelectorTests, MostStableNameWithNthOnlyWhereNeeded) {
    const ScreenState screen =
        screenOf({element("Button", "OK", Rect(0, 0, 10, 10)), element("Button", "OK", Rect(0, 20, 10, 10)),
                  element("Image", std::nullopt, Rect(0, 40, 10, 10)),
                  element("Image", std::nullopt, Rect(0, 60, 10, 10)),
                  element("Switch", "Wi-Fi", Rect(0, 80, 10, 10), "wifi")});
    EXPECT_EQ(StudioTestAccess::flowSelector(screen.elements[4], screen), (ElementSelector{.id = "wifi"}));
    EXPECT_EQ(StudioTestAccess::flowSelector(screen.elements[1], screen),
              (ElementSelector{.label = "OK", .role = "Button", .nth = 1}));
    EXPECT_EQ(StudioTestAccess::flowSelector(screen.elements[0], screen),
              (ElementSelector{.label = "OK", .role = "Button"}));
    EXPECT_EQ(StudioTestAccess::flowSelector(screen.elements[3], screen),
              (ElementSelector{.role = "Image", .nth = 1}));
}

// A "Log in" button alone is no wall, but with a secure field it is one. The first row shows that
// sign-in wins although "Welcome" is there too, and that plain text fields can be enough. For
// onboarding, "Skip" counts and "Skip for now" does not.
TEST(FirstScreenWarningsTests, EmptyScreensAndLoginWalls) {
    struct Case {
        std::vector<UIElement> elements;
        std::optional<std::string> kind;
    } cases[] = {
        {{element("StaticText", "Welcome"), element("TextField", "Email"), element("TextField", "Password"),
          element("Button", "Sign in")},
         "a sign-in screen"},
        {{element("Button", "Log in"), element("StaticText", "News")}, std::nullopt},
        {{element("Button", "Log in"), element("SecureTextField", "Code")}, "a sign-in screen"},
        {{element("Button", "Skip"), element("Button", "Next")}, "onboarding"},
        {{element("Button", "Skip for now"), element("Button", "Next")}, std::nullopt},
        {{element("StaticText", "Welcome to the app")}, "onboarding"},
        {{element("StaticText", "Welcome"), element("StaticText", "welcomed")}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Studio::loginWallKind(screenOf(c.elements)), c.kind);

    const auto empty = Studio::firstScreenWarnings(screenOf({}));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].get("code")->stringValue(), "accessibility_empty");
    EXPECT_NE(empty[0].get("message")->stringValue()->find("lists 0 accessible"), std::string::npos);
    // Two elements are enough to avoid the warning about an empty screen, even with unknown roles.
    EXPECT_TRUE(Studio::firstScreenWarnings(screenOf({element("A", "x"), element("B", "y")})).empty());
    // A single secure field is both too few elements and a sign-in wall, so the two warnings come
    // together, the wall second.
    const auto both = Studio::firstScreenWarnings(screenOf({element("SecureTextField", "Code")}));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].get("code")->stringValue(), "login_wall");
}

}  // namespace
}  // namespace clipmoor::testing
