// The element actions on the fixture app, launched as a desktop target in a session of its own.

#include <gtest/gtest.h>

#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacTarget.h"
#include "MacDriver/MacTargetElements.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/Eventually.h"

namespace clipmoor {
namespace {

using testing::eventually;

// Drives the fixture through MacTargetElements, which reads the screen, presses, writes values and
// clicks for one launched target. Handles belong to the latest snapshot only, so the tests get
// each one from fresh just before using it, and shows polls new snapshots for the result. A press
// returns the way it was done, "ax_press" or "click", and the tests check that as well as the
// effect.
std::optional<UIElement> element(const ScreenState& screen, std::string_view role, std::string_view label) {
    for (const auto& listed : screen.elements)
        if (listed.role == role && listed.label == label)
            return listed;
    return std::nullopt;
}

class TargetElements : public ::testing::Test {
  protected:
    void SetUp() override {
        MacLaunchRequest launch;
        launch.appPath = CLIPMOOR_FIXTURE_APP;
        launch.environment = {{"QT_QPA_PLATFORM", "xcb"}};
        target = MacTarget::launch(launch, desktop);
        elements = std::make_unique<MacTargetElements>(target, AccessibilityBackend::make());
        ASSERT_TRUE(eventually([&] {
            // A snapshot throws while the app has no readable window yet; that counts as not
            // ready, so the wait goes on.
            try {
                return element(elements->snapshot(40), "Button", "Add").has_value();
            } catch (const ToolError&) {
                return false;
            }
        }));
    }
    void TearDown() override {
        if (target)
            target->terminate();
    }

    // The element on a fresh screen.
    UIElement fresh(std::string_view role, std::string_view label) {
        // Taking this snapshot retires the handles of earlier ones, so a handle saved before
        // calling fresh can no longer be used.
        auto found = element(elements->snapshot(40), role, label);
        // Throwing lets callers use the result directly and fails the test with the name of what
        // was missing.
        if (!found)
            throw std::runtime_error(std::string(role) + " " + std::string(label) + " is not listed");
        return *found;
    }
    bool shows(std::string_view role, std::string_view label,
               std::optional<std::string> value = std::nullopt) {
        // Without an expected value, being listed is enough; with one, the element must also hold
        // exactly that text.
        return eventually([&] {
            const auto found = element(elements->snapshot(40), role, label);
            return found && (!value || found->value == value);
        });
    }

    SystemClock clock;
    MacDesktop desktop = makeX11Desktop(clock);
    std::shared_ptr<MacTarget> target;
    std::unique_ptr<MacTargetElements> elements;
};

TEST_F(TargetElements, PressesThroughTheAppOrByFocusOrByAClick) {
    EXPECT_EQ(elements->press(fresh("Button", "Add").handle), "ax_press");
    EXPECT_TRUE(shows("StaticText", "Count: 1"));

    EXPECT_EQ(fresh("CheckBox", "Agree").value, "0");
    EXPECT_EQ(elements->press(fresh("CheckBox", "Agree").handle), "ax_press");
    EXPECT_TRUE(shows("CheckBox", "Agree", "1"));

    // Pressing a text field means focusing it, which is also reported as "ax_press".
    EXPECT_EQ(elements->press(fresh("TextField", "Name").handle), "ax_press");
    EXPECT_TRUE(eventually([&] { return fresh("TextField", "Name").focused; }));

    // Static text has no press of its own, so the press falls back to a click at its place.
    EXPECT_EQ(elements->press(fresh("StaticText", "Count: 1").handle), "click");
}

TEST_F(TargetElements, WritesValuesAndClicksAtWindowPoints) {
    EXPECT_TRUE(elements->setValue("Zo\xC3\xAB", fresh("TextField", "Name").handle));
    EXPECT_TRUE(shows("TextField", "Name", "Zo\xC3\xAB"));
    EXPECT_TRUE(elements->setValue("25", fresh("Slider", "Level").handle));
    EXPECT_TRUE(shows("Slider", "Level", "25"));
    EXPECT_FALSE(elements->setValue("25", fresh("StaticText", "Count: 0").handle));

    // The point is relative to the window, as frames in a snapshot are, so the centre needs no
    // conversion.
    elements->click(fresh("Button", "Add").frame.center(), true);
    EXPECT_TRUE(shows("StaticText", "Count: 1"));

    const auto old = fresh("Button", "Add").handle;
    // Taken only to make the saved handle outdated, although the button itself has not changed.
    elements->snapshot(40);
    try {
        elements->press(old);
        ADD_FAILURE() << "a handle of an older screen was pressed";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "element_not_found");
    }
    try {
        // The window is 640 wide, so x = 700 lies beyond its right edge and the click is refused.
        elements->click({700, 10}, true);
        ADD_FAILURE() << "a point off the window was clicked";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
    }
}

}  // namespace
}  // namespace clipmoor
