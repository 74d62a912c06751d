/*
 * Drives the element layer against a fake host and fake accessibility nodes, with an input that
 * records calls instead of sending them. A test normally adds a node, takes a snapshot to get its
 * handle, then acts on that handle and checks which route was used: the node's own action, a focus
 * request or a recorded click. Later tests cover stale handles, coordinate conversion and the
 * errors raised when the window is missing, silent or gone. Handles belong to a snapshot, so the
 * order of snapshots and actions matters throughout.
 */
#include <gtest/gtest.h>

#include "DemoCore/errors/ToolError.h"
#include "FakeAccessible.h"
#include "MacDriver/MacTargetElements.h"
#include "MacDriverTesting/RecordingInput.h"

namespace clipmoor {
namespace {

using testing::FakeAccessible;
using testing::RecordingInput;

// Plain public fields let a test change the host's state between calls, and the counters show what
// was asked of it.
class FakeHost final : public MacTargetElements::Host {
  public:
    std::string appName = "Fixture";
    bool alive = true;
    std::shared_ptr<FakeAccessible> root = FakeAccessible::make("AXApplication");
    // Matches the frame of the window node that Target creates. The two are separate sources, so a
    // test that hides the window has to change both.
    std::optional<Rect> frame = Rect(100, 200, 400, 300);
    RecordingInput recorded;
    int fronts = 0;
    int placings = 0;
    // Waits are recorded rather than slept, so retry loops can be checked by count and length
    // without slowing the test.
    std::vector<double> pauses;

    const std::string& name() const override { return appName; }
    bool running() const override { return alive; }
    AXApp app() const override { return AXApp(9, root->element()); }
    std::optional<Rect> windowFrame() const override { return frame; }
    void bringToFront() override { ++fronts; }
    void placeDialogs() override { ++placings; }
    std::optional<ShownDialog> covering;
    std::optional<ShownDialog> coveringDialog() const override { return covering; }
    std::vector<Rect> popups;
    std::vector<Rect> popupFrames() const override { return popups; }
    MacInput& input() override { return recorded; }
    void pause(double seconds) override { pauses.push_back(seconds); }
};

// Members are initialised in declaration order: window hangs itself on the host's root, so host
// must come first, and elements is built last from the same shared host.
struct Target {
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeAccessible> window =
        host->root->add(FakeAccessible::make("AXWindow", "Main", Rect(100, 200, 400, 300)));
    MacTargetElements elements{host};

    // Adds an element to the window and returns it with its handle on a fresh screen.
    std::pair<std::shared_ptr<FakeAccessible>, std::int64_t> add(std::shared_ptr<FakeAccessible> element) {
        // The node must be attached before the snapshot, or it would not be listed and would have
        // no handle.
        window->add(element);
        // This replaces the handles of earlier snapshots, so adding a second element makes the
        // first one's handle stale.
        const auto screen = elements.snapshot(40);
        // The match is by title, so titles within one Target need to be unique; with duplicates
        // the first one listed would be returned.
        for (const auto& listed : screen.elements)
            if (listed.label == element->facts_.title)
                return {element, listed.handle};
        ADD_FAILURE() << "not listed";
        return {element, -1};
    }
};

// Folds the outcome into one string so that code and hint are compared together. Exceptions of
// other types are not caught and reach the test framework.
std::string codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ToolError& error) {
        return error.code + ": " + error.hint;
    }
    return "no error";
}

// Four outcomes in order: an element with a press action is pressed, a text field without one is
// focused, an image with neither is clicked, and a failed press on an element without a frame is
// an error.
TEST(MacTargetElements, PressUsesTheAppsOwnActivationWhereItCan) {
    Target target;
    auto [button, buttonHandle] = target.add(FakeAccessible::make("AXButton", "Add", Rect(110, 210, 80, 20)));
    button->actions = {"AXPress"};
    EXPECT_EQ(target.elements.press(buttonHandle), "ax_press");
    EXPECT_EQ(button->presses, 1);
    EXPECT_EQ(target.host->fronts, 1);

    Target text;
    auto [field, fieldHandle] = text.add(FakeAccessible::make("AXTextField", "Name", Rect(110, 240, 80, 20)));
    EXPECT_EQ(text.elements.press(fieldHandle), "ax_press");
    EXPECT_EQ(field->focuses, 1);
    EXPECT_TRUE(text.host->recorded.calls().empty());

    Target image;
    auto [picture, pictureHandle] =
        image.add(FakeAccessible::make("AXImage", "Logo", Rect(110, 240, 80, 20)));
    EXPECT_EQ(image.elements.press(pictureHandle), "click");
    const auto calls = image.host->recorded.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "click");
    // The click goes to the centre of the frame: 110 + 80 / 2 = 150 and 240 + 20 / 2 = 250.
    EXPECT_EQ(calls[0].at, (Point{150, 250}));
    EXPECT_TRUE(calls[0].restoringPointer);

    Target refused;
    auto [broken, brokenHandle] =
        refused.add(FakeAccessible::make("AXButton", "Broken", Rect(110, 240, 80, 20)));
    broken->actions = {"AXPress"};
    broken->pressWorks = false;
    // The size is removed after the element has been listed, so the error shows that the frame is
    // read again at press time rather than taken from the snapshot.
    broken->facts_.size.reset();
    EXPECT_EQ(codeOf([&] { refused.elements.press(brokenHandle); }),
              "driver: The element has no frame to click.");
}

// Fault: pressing a menu item through accessibility let GTK 3 run the dialog it opens (Save As)
// inside that request, after which the app answered no read until the dialog closed.
TEST(MacTargetElements, AMenuItemIsClickedWhereItShows) {
    Target target;
    auto [item, handle] =
        target.add(FakeAccessible::make("AXMenuItem", "Save As...", Rect(110, 240, 200, 24)));
    // The item does offer a press action, so the zero presses checked below show that the click
    // was chosen over it, not used for want of it.
    item->actions = {"AXPress"};
    EXPECT_EQ(target.elements.press(handle), "click");
    EXPECT_EQ(item->presses, 0);
    const auto calls = target.host->recorded.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "click");
    // The centre of the item: 110 + 200 / 2 = 210 and 240 + 24 / 2 = 252.
    EXPECT_EQ(calls[0].at, (Point{210, 252}));
    EXPECT_TRUE(calls[0].restoringPointer);

    // Without a frame to click, its own action is all there is; a menu title still opens its menu
    // through it.
    Target hidden;
    auto [frameless, framelessHandle] =
        hidden.add(FakeAccessible::make("AXMenuItem", "Recent", Rect(110, 240, 200, 24)));
    frameless->actions = {"AXPress"};
    // A size of zero counts as no frame. It is set after listing because an element without an
    // area would not get a handle.
    frameless->facts_.size = Size{0, 0};
    EXPECT_EQ(hidden.elements.press(framelessHandle), "ax_press");
    EXPECT_EQ(frameless->presses, 1);
    Target bar;
    auto [title, titleHandle] = bar.add(FakeAccessible::make("AXMenu", "File", Rect(110, 210, 40, 20)));
    title->actions = {"AXPress"};
    EXPECT_EQ(bar.elements.press(titleHandle), "ax_press");
    EXPECT_EQ(title->presses, 1);
    EXPECT_TRUE(bar.host->recorded.calls().empty());
}

// Fault: a GTK 4 dialog's element was clicked at the main window's origin plus its position, which
// is its own window's: the click landed beside it.
TEST(MacTargetElements, AnElementOfADialogWithItsOwnPositionsIsClickedWhereItShows) {
    Target target;
    // Both the window and the dialog report positions relative to themselves, so the dialog's
    // place on the screen has to come from the host's covering dialog.
    target.window->facts_.windowRelative = true;
    target.window->facts_.position = Point{0, 0};
    auto dialog = target.host->root->add(FakeAccessible::make("AXGroup", "Save As", Rect(0, 0, 300, 100)));
    dialog->facts_.windowRelative = true;
    auto item = dialog->add(FakeAccessible::make("AXMenuItem", "Text files", Rect(20, 40, 100, 20)));
    target.host->covering = ShownDialog{"Save As", Rect(150, 300, 300, 100)};
    const auto screen = target.elements.snapshot(40);
    ASSERT_EQ(screen.alert, "Save As");
    ASSERT_EQ(screen.elements.size(), 2u);
    // The item at (20, 40) in a dialog at (150, 300) is at (170, 340) on the screen, which is (70,
    // 140) from the window's origin at (100, 200).
    EXPECT_EQ(screen.elements[1].frame, Rect(70, 140, 100, 20));
    EXPECT_EQ(target.elements.press(screen.elements[1].handle), "click");
    const auto calls = target.host->recorded.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The screen position (170, 340) plus half of 100 by 20 gives (220, 350).
    EXPECT_EQ(calls[0].at, (Point{220, 350}));
}

// Fault: a GTK entry offers "activate" (Return in the field), and running it as the tap's press
// answered the dialog the field sits in (zenity --entry quit) or submitted its form.
TEST(MacTargetElements, ATextInputIsFocusedNeverActivated) {
    struct Case {
        const char* role;
        bool editable;
        bool focusWorks;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"AXTextField", true, true, "ax_press"},
        {"AXTextArea", true, true, "ax_press"},
        {"AXSecureTextField", true, true, "ax_press"},
        {"AXComboBox", true, true, "ax_press"},
        // A spin button is a text input by its editable state, not by its role.
        {"AXIncrementor", true, true, "ax_press"},
        // A read-only field's action is Return all the same.
        {"AXTextField", false, true, "ax_press"},
        // A field that does not take the focus is clicked where the caret goes.
        {"AXTextField", true, false, "click"},
        {"AXIncrementor", true, false, "click"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + (c.editable ? " editable" : "") +
                     (c.focusWorks ? "" : " unfocusable"));
        Target target;
        auto [field, handle] = target.add(FakeAccessible::make(c.role, "Your name", Rect(110, 240, 80, 20)));
        // Each field offers the press action on purpose, so that not using it is a decision the
        // test can see.
        field->actions = {"AXPress"};
        field->editableText = c.editable;
        field->focusWorks = c.focusWorks;
        EXPECT_EQ(target.elements.press(handle), c.result);
        EXPECT_EQ(field->presses, 0);
        // The focus is tried exactly once in each case, including those where it fails and a click
        // follows.
        EXPECT_EQ(field->focuses, 1);
        const auto calls = target.host->recorded.calls();
        // An ASSERT, because the call list is indexed below and its length depends on the case.
        ASSERT_EQ(calls.size(), c.result == "click" ? 1u : 0u);
        if (!calls.empty()) {
            EXPECT_EQ(calls[0].at, (Point{150, 250}));
        }
    }

    // An incrementor that cannot be typed into (a stepper) is pressed as before.
    Target target;
    auto [spin, handle] = target.add(FakeAccessible::make("AXIncrementor", "Count", Rect(110, 240, 80, 20)));
    spin->actions = {"AXPress"};
    // The editable flag is left at the fake's default here, and that alone separates this stepper
    // from the spin button in the table.
    EXPECT_EQ(target.elements.press(handle), "ax_press");
    EXPECT_EQ(spin->presses, 1);
    EXPECT_EQ(spin->focuses, 0);
}

TEST(MacTargetElements, ACheckBoxThatDoesNotChangeIsClickedAfterFivePauses) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> reads;  // before, then after each pause
        std::string result;
        std::size_t pauses;
    };
    // The first read is the value before the press. In "changes late" the reads after the first
    // and second pauses are still "0" and the third gives "1", hence three pauses. With no value
    // to begin with there is nothing to compare, so the press is accepted without waiting. A value
    // that disappears counts as a change.
    const std::vector<Case> cases = {
        {"changes at once", {"0", "1"}, "ax_press", 1},
        {"changes late", {"0", "0", "0", "1"}, "ax_press", 3},
        {"never changes", {"0"}, "click", 5},
        {"no value before", {std::nullopt}, "ax_press", 0},
        {"value gone after", {"0", std::nullopt}, "ax_press", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        auto [box, handle] = target.add(FakeAccessible::make("AXCheckBox", "Agree", Rect(110, 210, 80, 20)));
        box->actions = {"AXPress"};
        // The script of reads is installed after add() and its counter reset, because the snapshot
        // inside add() may already have read the value.
        box->valueReads = c.reads;
        box->valueReadCount = 0;
        EXPECT_EQ(target.elements.press(handle), c.result);
        // Parentheses build a vector of c.pauses copies of 0.1; braces would make a two-element
        // list instead.
        EXPECT_EQ(target.host->pauses, std::vector<double>(c.pauses, 0.1));
        EXPECT_EQ(target.host->recorded.calls().size(), c.result == "click" ? 1u : 0u);
    }
}

TEST(MacTargetElements, HandlesOfAnOlderScreenAndBadHandlesAreGone) {
    Target target;
    auto [button, old] = target.add(FakeAccessible::make("AXButton", "Add", Rect(110, 210, 80, 20)));
    button->actions = {"AXPress"};
    // The button is still in the tree and would be listed again, but the new snapshot makes the
    // handle from the previous one invalid.
    target.elements.snapshot(40);
    // Beside the outdated handle, a negative one and one far beyond those issued must fail in the
    // same way instead of reaching another element.
    for (const auto handle : {old, std::int64_t{-1}, old + 1000})
        EXPECT_EQ(codeOf([&] { target.elements.press(handle); }),
                  "element_not_found: The element is gone; observe the screen again.");
    EXPECT_EQ(codeOf([&] { target.elements.setValue("x", old); }),
              "element_not_found: The element is gone; observe the screen again.");
    EXPECT_EQ(button->presses, 0);
}

TEST(MacTargetElements, SetValueReportsWhetherTheAppTookIt) {
    Target target;
    auto [field, handle] = target.add(FakeAccessible::make("AXTextField", "Name", Rect(110, 210, 80, 20)));
    EXPECT_TRUE(target.elements.setValue("Ann", handle));
    field->acceptsValue = false;
    // A refusal by the app is reported as false, not thrown, and the attempt with "Bob" still
    // reaches the field.
    EXPECT_FALSE(target.elements.setValue("Bob", handle));
    EXPECT_EQ(field->valuesSet, (std::vector<std::string>{"Ann", "Bob"}));
    // Setting a value goes through accessibility alone, so the app is not brought to the front and
    // the pointer is not used.
    EXPECT_EQ(target.host->fronts, 0);
    EXPECT_TRUE(target.host->recorded.calls().empty());
}

TEST(MacTargetElements, PointerActionsLandAtTheWindowOriginPlusThePoint) {
    Target target;
    target.elements.click({10, 20}, false);
    target.elements.scroll(0, -120, {30, 40}, true);
    target.elements.drag({5, 5}, {50, 60}, 0.5, false);
    target.elements.movePointer({1, 2});
    const auto calls = target.host->recorded.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, "click");
    // The window stands at (100, 200), so the point (10, 20) becomes (110, 220) on the screen.
    EXPECT_EQ(calls[0].at, (Point{110, 220}));
    EXPECT_FALSE(calls[0].restoringPointer);
    EXPECT_EQ(calls[1].kind, "scroll");
    EXPECT_EQ(calls[1].at, (Point{130, 240}));
    EXPECT_EQ(calls[1].dy, -120);
    EXPECT_EQ(calls[2].at, (Point{105, 205}));
    EXPECT_EQ(calls[2].to, (Point{150, 260}));
    EXPECT_EQ(calls[3].kind, "move");
    EXPECT_EQ(calls[3].at, (Point{101, 202}));
    // Click, scroll and drag each bring the app to the front, while a bare pointer move does not.
    EXPECT_EQ(target.host->fronts, 3);

    EXPECT_EQ(codeOf([&] { target.elements.click({900, 20}, false); }).substr(0, 12), "bad_request:");
    // The start of this drag is inside the window, but its end at y 400 is below the height of
    // 300, so the whole drag is refused.
    EXPECT_EQ(codeOf([&] {
                  target.elements.drag({5, 5}, {5, 400}, 0.5, false);
              }).substr(0, 12),
              "bad_request:");
    target.host->frame.reset();
    for (const auto& action :
         std::vector<std::function<void()>>{[&] {
                                                target.elements.click({1, 1}, false);
                                            },
                                            [&] {
                                                target.elements.scroll(0, 10, {1, 1}, false);
                                            },
                                            [&] {
                                                target.elements.drag({1, 1}, {2, 2}, 0.1, false);
                                            }})
        EXPECT_EQ(codeOf(action), "driver: Fixture has no window.");
    // Without a window a pointer move does nothing and raises no error, unlike the three actions
    // above. The count of four also shows that none of the refused actions sent input.
    target.elements.movePointer({1, 1});
    EXPECT_EQ(target.host->recorded.calls().size(), 4u);
}

TEST(MacTargetElements, ASnapshotWithoutAWindowFailsAndKeepsTheOldHandles) {
    Target target;
    auto [button, handle] = target.add(FakeAccessible::make("AXButton", "Add", Rect(110, 210, 80, 20)));
    // The one placing comes from the snapshot taken inside add().
    EXPECT_EQ(target.host->placings, 1);
    button->actions = {"AXPress"};
    target.window->facts_.visible = false;
    target.host->frame.reset();
    EXPECT_EQ(codeOf([&] { target.elements.snapshot(40); }),
              "mac_no_window: Fixture has no window (closed or minimised?). Relaunch with launch_app.");
    // The failed snapshot must not have cleared the handles, so the one from the earlier screen
    // still works.
    EXPECT_EQ(target.elements.press(handle), "ax_press");

    // Fault: an app running a dialog inside the accessibility request that opened it answered
    // nothing, and was told as closed with the advice to relaunch it, which loses its document.
    // While the desktop shows its window, it is busy, not gone.
    target.window->facts_.visible = true;
    // With the frame back and the window node silent, the host's view of the desktop is what tells
    // a busy app from one without a window.
    target.host->frame = Rect(100, 200, 400, 300);
    target.window->answers = false;
    EXPECT_EQ(codeOf([&] { target.elements.snapshot(40); }),
              "driver: Fixture is not answering (busy or showing a dialog); observe again in a moment.");
    EXPECT_EQ(target.elements.press(handle), "ax_press");

    // Fault: an app that had quit (a dialog answered) was reported as closed or minimised.
    target.host->alive = false;
    EXPECT_EQ(
        codeOf([&] { target.elements.snapshot(40); }),
        "mac_no_window: Fixture is no longer running (its process has ended). Relaunch it with launch_app.");
}

}  // namespace
}  // namespace clipmoor
