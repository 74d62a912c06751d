// The AT-SPI backend on the fixture app in a desktop session of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/process/ChildProcess.h"
#include "MacDriver/MacElementHandles.h"
#include "MacDriver/MacScreenParser.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/Eventually.h"

namespace clipmoor {
namespace {

using testing::eventually;

// Starts the fixture app as a child process, finds it by process id on the accessibility bus, and
// checks what a snapshot lists and what pressing and writing through element handles does. A
// snapshot fills the handle table, a handle found in that screen is looked up to get the live
// element, and the effect is read from a later snapshot or from the element itself. The app
// answers in its own time, so effects are polled with eventually instead of being read once.
std::unique_ptr<ChildProcess> startFixture(const std::vector<std::string>& arguments = {}) {
    return ChildProcess::spawn(CLIPMOOR_FIXTURE_APP, arguments,
                               {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
}

// The other overload returns a pointer into the screen it is given. Deleting this one stops
// find(snapshot(), ...) from compiling, since that pointer would dangle once the temporary is
// gone.
const UIElement* find(const ScreenState&& screen, std::string_view role, std::string_view label) = delete;
// Gives the first match in listing order. An element without a label matches no label, not even an
// empty one.
const UIElement* find(const ScreenState& screen, std::string_view role, std::string_view label) {
    for (const auto& element : screen.elements)
        if (element.role == role && element.label == label)
            return &element;
    return nullptr;
}

class FixtureScreen : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so the tests may dereference app and
    // window without checking them.
    void SetUp() override {
        fixture = startFixture();
        ASSERT_TRUE(eventually([&] {
            // Looked up again on each try, because the app may not have registered on the bus yet.
            app = AXApp::forPid(*accessibility, fixture->pid());
            window = app->window();
            return window && window->frame() && !window->frame()->isEmpty();
        }));
        // Laid out: the list tells which rows are on screen only once it has been shown.
        ASSERT_TRUE(eventually([&] {
            // Kept in a named variable because find refuses a temporary screen.
            const auto screen = snapshot();
            return find(screen, "Cell", "Row 1") != nullptr;
        }));
    }
    ScreenState snapshot() { return handles.snapshot(*app, *window, 40); }
    // With CLIPMOOR_RECORD_TREE=<folder>, the window's tree as read, for the parser's tests.
    void recordTree(const std::string& name) {
        // Does nothing when the variable is unset. The folder must already exist: the stream
        // creates the file but not its folder, and a failed open goes unreported.
        if (const char* folder = std::getenv("CLIPMOOR_RECORD_TREE")) {
            std::vector<AXElement> read;
            window->prepareRead(40);
            std::ofstream(std::string(folder) + "/" + name)
                << json::encodeText(MacNode::read(*window, 40, read));
        }
    }

    std::unique_ptr<ChildProcess> fixture;
    std::shared_ptr<AccessibilityBackend> accessibility = AccessibilityBackend::make();
    std::optional<AXApp> app;
    std::optional<AXElement> window;
    MacElementHandles handles;
};

TEST_F(FixtureScreen, ListsTheFixturesControlsInWindowCoordinates) {
    const auto screen = snapshot();
    EXPECT_EQ(screen.title, "Clipmoor Fixture");
    EXPECT_EQ(screen.size, (Size{640, 480}));
    const auto* add = find(screen, "Button", "Add");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->frame, Rect(240, 44, 100, 28));
    const auto* name = find(screen, "TextField", "Name");
    ASSERT_TRUE(name);
    // An empty field reports no value at all, not an empty string.
    EXPECT_FALSE(name->value);
    const auto* agree = find(screen, "CheckBox", "Agree");
    ASSERT_TRUE(agree);
    // Values are text for every kind of control, so an unticked box reads "0" and a ticked one
    // "1".
    EXPECT_EQ(agree->value, "0");
    EXPECT_TRUE(find(screen, "StaticText", "Count: 0"));
    const auto* level = find(screen, "Slider", "Level");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->value, "0");
    EXPECT_TRUE(find(screen, "Cell", "Row 1"));
    EXPECT_FALSE(find(screen, "Cell", "Row 400"));  // scrolled out of the list's view
    for (const auto& element : screen.elements)
        EXPECT_NE(element.role, "ScrollBar");

    recordTree("fixture-window.json");
}

TEST_F(FixtureScreen, PressesTogglesAndWritesValuesThatReadBack) {
    auto screen = snapshot();
    ASSERT_TRUE(find(screen, "Button", "Add"));
    EXPECT_TRUE(handles.lookup(find(screen, "Button", "Add")->handle).press());
    EXPECT_TRUE(eventually([&] {
        screen = snapshot();
        return find(screen, "StaticText", "Count: 1") != nullptr;
    }));

    screen = snapshot();
    // Holds the element itself, so its value can be polled below without taking another snapshot.
    const auto agree = handles.lookup(find(screen, "CheckBox", "Agree")->handle);
    EXPECT_EQ(agree.value(), "0");
    EXPECT_TRUE(agree.press());
    EXPECT_TRUE(eventually([&] { return agree.value() == "1"; }));

    // Still uses the screen from before the check box was pressed; no snapshot has been taken
    // since, so its handles are the current ones.
    const auto name = handles.lookup(find(screen, "TextField", "Name")->handle);
    EXPECT_TRUE(name.setValue("Ann \xC3\xA9 \xE2\x9C\x93"));
    EXPECT_TRUE(eventually([&] {
        screen = snapshot();
        // Points into screen, which each try replaces, so it is used only within this try.
        const auto* field = find(screen, "TextField", "Name");
        return field && field->value == "Ann \xC3\xA9 \xE2\x9C\x93";
    }));

    screen = snapshot();
    EXPECT_TRUE(handles.lookup(find(screen, "Slider", "Level")->handle).setValue("40"));
    EXPECT_TRUE(eventually([&] {
        screen = snapshot();
        const auto* level = find(screen, "Slider", "Level");
        return level && level->value == "40";
    }));
    screen = snapshot();
    // Text that cannot be edited refuses the write by returning false. The label is "Count: 1"
    // because of the press at the start of this test.
    EXPECT_FALSE(handles.lookup(find(screen, "StaticText", "Count: 1")->handle).setValue("5"));
    recordTree("fixture-edited.json");
}

TEST(FixtureWindow, AnOpenDialogBesideTheWindowNeitherReplacesNorCoversIt) {
    // An app that registers after this process first looked is still found.
    const std::shared_ptr<AccessibilityBackend> accessibility = AccessibilityBackend::make();
    EXPECT_TRUE(AXApp::forPid(*accessibility, getpid()).root().isNull());
    const auto fixture = startFixture({"--dialog"});
    std::optional<AXApp> app;
    std::optional<AXElement> window;
    ASSERT_TRUE(eventually([&] {
        app = AXApp::forPid(*accessibility, fixture->pid());
        const auto facts = app->root().facts(true);
        window = app->window();
        // Waits for both top-level children, the window and the dialog. Without the count the
        // checks below could pass simply because the dialog had not opened yet.
        return facts && facts->children && facts->children->size() == 2 && window && window->frame();
    }));
    MacElementHandles handles;
    const auto screen = handles.snapshot(*app, *window, 40);
    EXPECT_EQ(screen.title, "Clipmoor Fixture");
    // The separate dialog is not reported as an alert of the main window, whose own controls stay
    // listed.
    EXPECT_FALSE(screen.alert);
    EXPECT_TRUE(find(screen, "Button", "Add"));
}

}  // namespace
}  // namespace clipmoor
