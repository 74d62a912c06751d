/*
 * Checks how a window is chosen for filming and what its picture then holds, all against a
 * FakeDesktop whose windows, monitors and loss of display the tests set by hand.
 * WindowCapture::find picks the window and its monitor through a connection; a WindowPicture built
 * from that capture grabs frames and tells whether a new grab would differ. The fake is changed
 * under an open connection, so later calls on the same connection or picture must see the new
 * state. Pixel checks use picture coordinates, while window frames are given in root coordinates.
 */
#include <gtest/gtest.h>

#include <map>

#include "X11Desktop/FakeDesktop.h"
#include "X11Desktop/WindowCapture.h"

namespace clipmoor {
namespace {

constexpr std::int32_t appPid = 100;
constexpr std::int32_t childPid = 101;
constexpr std::int32_t otherPid = 200;
// Colours are 0xAARRGGBB, the form in which BGRAFrame::pixel is compared below. These are opaque.
constexpr std::uint32_t green = 0xFF00C853;
constexpr std::uint32_t red = 0xFFFF0000;
constexpr std::uint32_t magenta = 0xFFD500F9;
constexpr std::uint32_t black = 0xFF000000;

// 101 is a child of the app; everything else descends from init.
ProcessTree processes() {
    // 1 is also given as its own parent, so a walk from 200 reaches 1 and can never arrive at 100.
    return ProcessTree([](std::int32_t pid) -> std::optional<std::int32_t> {
        if (pid == childPid)
            return appPid;
        return 1;
    });
}

// The defaults describe a window that qualifies: viewable, not hidden and on desktop 0, which the
// tests make the current one. A case then spoils just the fact it is about.
FakeDesktop::Window window(WindowId id, std::int32_t pid, Rect frame, std::uint32_t colour = green) {
    FakeDesktop::Window w;
    w.facts.id = id;
    w.facts.pid = pid;
    w.facts.frame = frame;
    w.facts.viewable = true;
    w.facts.desktop = 0;
    w.colour = colour;
    return w;
}

TEST(WindowCaptureFind, ChoosesTheAppsLargestQualifyingWindow) {
    struct Case {
        const char* name;
        std::vector<FakeDesktop::Window> windows;
        std::optional<WindowId> chosen;
    };
    // The 900x900 rivals have far more area than the 300x200 window they compete with, so if the
    // fact under test were ignored, window 2 would win instead of window 1.
    auto hidden = window(2, appPid, Rect(0, 0, 900, 900));
    hidden.facts.hidden = true;
    auto unmapped = window(2, appPid, Rect(0, 0, 900, 900));
    unmapped.facts.viewable = false;
    auto elsewhere = window(2, appPid, Rect(0, 0, 900, 900));
    elsewhere.facts.desktop = 3;
    auto sticky = window(2, appPid, Rect(0, 0, 900, 900));
    sticky.facts.desktop = DesktopWindow::allDesktops;
    auto noDesktop = window(2, appPid, Rect(0, 0, 900, 900));
    noDesktop.facts.desktop.reset();
    auto noPid = window(2, appPid, Rect(0, 0, 900, 900));
    noPid.facts.pid.reset();
    auto unmanaged = window(2, appPid, Rect(0, 0, 900, 900));
    unmanaged.managed = false;
    const auto small = window(1, appPid, Rect(0, 0, 300, 200));
    auto bigDialog = window(2, appPid, Rect(0, 0, 900, 900));
    bigDialog.facts.dialog = true;
    auto smallDialog = window(3, appPid, Rect(0, 0, 548, 131));
    smallDialog.facts.dialog = true;

    // Equal areas means equal products, not equal shapes: 400x300 and 300x400 are both 120000, and
    // the earlier entry wins. The dialog cases list their windows so that order alone would give
    // the wrong answer: the dialog comes first where the main window must win, and the smaller
    // dialog comes first where the larger must.
    const std::vector<Case> cases = {
        {"largest area wins", {small, window(2, appPid, Rect(0, 0, 400, 300))}, 2},
        {"first of equal areas",
         {window(1, appPid, Rect(0, 0, 400, 300)), window(2, appPid, Rect(9, 9, 300, 400))},
         1},
        {"exactly 50 wide is too narrow", {window(1, appPid, Rect(0, 0, 50, 900))}, std::nullopt},
        {"51 wide is enough", {window(1, appPid, Rect(0, 0, 51, 10))}, 1},
        {"minimised is skipped", {small, hidden}, 1},
        {"unmapped is skipped", {small, unmapped}, 1},
        {"another desktop is skipped", {small, elsewhere}, 1},
        {"a window on all desktops counts", {small, sticky}, 2},
        {"a window without desktop counts", {small, noDesktop}, 2},
        {"a window without pid is skipped", {small, noPid}, 1},
        {"menus and popups are not candidates", {small, unmanaged}, 1},
        {"another app is skipped", {small, window(2, otherPid, Rect(0, 0, 900, 900))}, 1},
        {"a child process's window counts", {small, window(2, childPid, Rect(0, 0, 900, 900))}, 2},
        {"a main window wins over a larger dialog", {bigDialog, small}, 1},
        {"a dialog is filmed when the app shows nothing else", {smallDialog, bigDialog}, 2},
        {"nothing on screen", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        desktop.setCurrentDesktop(0);
        desktop.setMonitors({Monitor{"one", Rect(0, 0, 1920, 1080), true}});
        desktop.setWindows(c.windows);
        const auto connection = desktop.connect();
        const auto capture = WindowCapture::find(*connection, appPid, processes());
        // Stops the test when only one side has a value, so the dereference of c.chosen below is
        // valid whenever there is a capture.
        ASSERT_EQ(capture.has_value(), c.chosen.has_value());
        if (capture) {
            EXPECT_EQ(capture->window.id, *c.chosen);
            // The capture carries the pid that was asked for, even when the chosen window belongs
            // to the child, 101.
            EXPECT_EQ(capture->pid, appPid);
        }
    }
}

TEST(WindowCaptureBestDisplay, TakesTheLargestOverlapAndTheFirstOfEquals) {
    // The displays meet at x = 1440. A 400 wide window at 1400 has 40 columns on the first and 360
    // on the second; at 1200 it has 240 and 160; at 1240 it has 200 on each, and the tie goes to
    // the first. At -400 it ends exactly at 0, which shares an edge but no area and so counts as
    // no overlap.
    const std::vector<Rect> two = {Rect(0, 0, 1440, 900), Rect(1440, 0, 1920, 1080)};
    struct Case {
        const char* name;
        Rect window;
        std::vector<Rect> displays;
        std::optional<std::size_t> best;
    };
    for (const auto& c : std::vector<Case>{
             {"mostly on the second", Rect(1400, 100, 400, 300), two, 1},
             {"mostly on the first", Rect(1200, 100, 400, 300), two, 0},
             {"equal overlap: the first", Rect(1240, 100, 400, 300), two, 0},
             {"touching an edge only", Rect(-400, 0, 400, 300), two, std::nullopt},
             {"off every display", Rect(5000, 5000, 10, 10), two, std::nullopt},
             {"no displays", Rect(0, 0, 10, 10), {}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowCapture::bestDisplay(c.window, c.displays), c.best);
    }
}

TEST(WindowCaptureFind, SourceRectIsTheWindowWithinItsDisplay) {
    FakeDesktop desktop;
    desktop.setMonitors(
        {Monitor{"left", Rect(0, 0, 1440, 900), true}, Monitor{"right", Rect(1440, 0, 1920, 1080)}});
    desktop.setWindows({window(1, appPid, Rect(1500, 100, 640, 480))});
    auto connection = desktop.connect();
    const auto capture = WindowCapture::find(*connection, appPid, processes());
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->display, Rect(1440, 0, 1920, 1080));
    // The source rectangle is relative to the display's corner: 1500 - 1440 = 60 across, and 100 -
    // 0 = 100 down.
    EXPECT_EQ(capture->sourceRect, Rect(60, 100, 640, 480));
    EXPECT_EQ(capture->pixelWidth(), 640);
    // The argument scales the result: 480 * 0.5 = 240.
    EXPECT_EQ(capture->pixelHeight(0.5), 240);

    // Off every monitor the window is filmed alone.
    desktop.setWindows({window(1, appPid, Rect(5000, 5000, 640, 480))});
    const auto alone = WindowCapture::find(*connection, appPid, processes());
    ASSERT_TRUE(alone);
    // With no display to be relative to, the source rectangle starts at the window's own corner,
    // so its position of 5000 does not appear in it.
    EXPECT_FALSE(alone->display);
    EXPECT_EQ(alone->sourceRect, Rect(0, 0, 640, 480));
}

// Members are initialised before the constructor's body runs, so the connection is opened first
// and the monitor set afterwards. The tests therefore rely on the connection reading the fake's
// present state, not a copy from the time it was opened.
class WindowPictureTest : public ::testing::Test {
  protected:
    WindowPictureTest() {
        desktop.setMonitors({Monitor{"one", Rect(0, 0, 1000, 800), true}});
        desktop.setCurrentDesktop(0);
    }

    WindowCapture capture() {
        auto found = WindowCapture::find(*connection, appPid, processes());
        // An ASSERT cannot be used in a function that returns a value, so a failed search is
        // recorded here and an empty capture handed back.
        EXPECT_TRUE(found);
        return found.value_or(WindowCapture{});
    }

    FakeDesktop desktop;
    // Declared after the desktop it comes from, so it is built after it and destroyed before it.
    std::unique_ptr<DesktopConnection> connection = desktop.connect();
};

TEST_F(WindowPictureTest, OtherAppsNeverShowButTheAppsOwnWindowsDoInStackingOrder) {
    // Unmanaged windows are not candidates for find, but the picture must still show this one,
    // because its process 101 is a child of the app.
    auto popup = window(4, childPid, Rect(110, 170, 20, 20), 0xFFFFFFFF);
    popup.managed = false;
    desktop.setWindows({
        window(1, appPid, Rect(100, 100, 200, 100), green),
        window(2, otherPid, Rect(150, 120, 100, 50), red),     // covers the app
        window(3, appPid, Rect(250, 150, 100, 100), magenta),  // the app's dialog, partly outside
        popup,                                                 // a menu of its child process
    });
    WindowPicture picture(*connection, capture(), processes());
    const BGRAFrame frame = picture.grab();
    ASSERT_EQ(frame.width, 200);
    ASSERT_EQ(frame.height, 100);
    // Four bytes a pixel with no padding: 200 * 4 = 800.
    EXPECT_EQ(frame.stride, 800u);
    EXPECT_EQ(frame.pixel(5, 5), green);
    // The picture's corner is at root (100, 100), so this is root (160, 130), inside the red
    // window that spans 150 to 250 across and 120 to 170 down.
    EXPECT_EQ(frame.pixel(60, 30), green) << "the covering window of another app is in the picture";
    // Root (260, 160) is inside the dialog. The part of the dialog beyond x = 300 or y = 200 is
    // cut off, and the next check reads the last pixel that is still in the picture.
    EXPECT_EQ(frame.pixel(160, 60), magenta);
    EXPECT_EQ(frame.pixel(199, 99), magenta);
    EXPECT_EQ(frame.pixel(15, 75), 0xFFFFFFFF);
}

TEST_F(WindowPictureTest, BeyondTheMonitorsEdgeThePictureIsBlack) {
    desktop.setWindows({window(1, appPid, Rect(-50, 700, 200, 200), green)});
    WindowPicture picture(*connection, capture(), processes());
    const BGRAFrame frame = picture.grab();
    // The window starts at root (-50, 700) on a 1000x800 monitor. Picture (10, 10) is root (-40,
    // 710), left of the monitor; (60, 10) is root (10, 710), on it; (60, 150) is root (10, 850),
    // below it. The picture keeps the window's full size and leaves the missing parts black.
    EXPECT_EQ(frame.pixel(10, 10), black);
    EXPECT_EQ(frame.pixel(60, 10), green);
    EXPECT_EQ(frame.pixel(60, 150), black);
}

TEST_F(WindowPictureTest, AWindowFilmedAloneShowsNothingElseAndFollowsIt) {
    // Without monitors, find gives a capture that has no display, which is what makes the picture
    // film the window alone.
    desktop.setMonitors({});
    desktop.setWindows({window(1, appPid, Rect(100, 100, 200, 100), green),
                        window(3, appPid, Rect(150, 120, 50, 50), magenta)});
    WindowPicture picture(*connection, capture(), processes());
    // Root (160, 130) lies within the app's own dialog, yet the main window's colour is expected:
    // this way of filming leaves out even the app's other windows.
    EXPECT_EQ(picture.grab().pixel(60, 30), green);
    desktop.updateWindow(1, [](FakeDesktop::Window& w) { w.facts.frame = Rect(400, 400, 200, 100); });
    const BGRAFrame moved = picture.grab();
    EXPECT_EQ(moved.width, 200);
    EXPECT_EQ(moved.pixel(0, 0), green);
}

TEST_F(WindowPictureTest, ChangedTellsWhatAGrabWouldShowDifferently) {
    desktop.setWindows({window(1, appPid, Rect(100, 100, 200, 100), green)});
    WindowPicture picture(*connection, capture(), processes());
    EXPECT_TRUE(picture.changed()) << "before the first grab";
    // A grab sets the state that changed() compares with, so each step below grabs before it
    // expects "unchanged".
    picture.grab();
    EXPECT_FALSE(picture.changed());

    desktop.updateWindow(1, [](FakeDesktop::Window& w) { w.colour = red; });
    EXPECT_TRUE(picture.changed()) << "new pixels";
    EXPECT_EQ(picture.grab().pixel(0, 0), red);
    EXPECT_FALSE(picture.changed());

    // The main window keeps its red, so the dialog is the only difference from the last grab.
    desktop.setWindows({window(1, appPid, Rect(100, 100, 200, 100), red),
                        window(3, appPid, Rect(150, 120, 50, 50), magenta)});
    EXPECT_TRUE(picture.changed()) << "a dialog appeared";
    picture.grab();
    EXPECT_FALSE(picture.changed());
    desktop.updateWindow(3, [](FakeDesktop::Window& w) { w.facts.frame.x += 5; });
    EXPECT_TRUE(picture.changed()) << "a dialog moved";

    desktop.setWindows({window(1, appPid, Rect(100, 100, 200, 100), red),
                        window(2, otherPid, Rect(100, 100, 200, 100), green)});
    EXPECT_TRUE(picture.changed()) << "the dialog went away";
    picture.grab();
    desktop.updateWindow(2, [](FakeDesktop::Window& w) { w.colour = magenta; });
    EXPECT_FALSE(picture.changed()) << "another app's window is none of the picture's business";
}

// A recorder grabs into frames it used before: whatever they held must not show through, whether
// the window fills the picture (copied as over black) or not (composed over black).
TEST_F(WindowPictureTest, AReusedFrameHoldsOnlyTheNewPicture) {
    struct Case {
        const char* name;
        std::vector<FakeDesktop::Window> windows;
        std::vector<std::pair<Point, std::uint32_t>> pixels;
    };
    // The colours are premultiplied. Over black, 0x80404040 gives 0x40 in each colour channel and
    // full alpha. Over green 0x00C853, the part that shows through is 127/255: green 200 becomes
    // about 100, plus 64 makes 164 (0xA4); blue 83 becomes about 41, plus 64 makes 105 (0x69); red
    // is just 0x40.
    const std::vector<Case> cases{
        {"translucent window filling the picture",
         {window(1, appPid, Rect(100, 100, 200, 100), 0x80404040)},
         {{Point{0, 0}, 0xFF404040}, {Point{199, 99}, 0xFF404040}}},
        {"window partly beyond the monitor",
         {window(1, appPid, Rect(-50, 700, 200, 200), green)},
         {{Point{10, 10}, black}, {Point{60, 10}, green}, {Point{60, 150}, black}}},
        {"dialog over a window filling the picture",
         {window(1, appPid, Rect(100, 100, 200, 100), green),
          window(3, appPid, Rect(150, 120, 50, 50), 0x80404040)},
         {{Point{5, 5}, green}, {Point{60, 30}, 0xFF40A469}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setWindows(c.windows);
        WindowPicture picture(*connection, capture(), processes());
        const BGRAFrame fresh = picture.grab();
        BGRAFrame reused = BGRAFrame::black(fresh.width, fresh.height);
        // A byte pattern that no expected pixel has: whatever the grab fails to write or clear
        // stays 0x5A and makes the comparison with the fresh frame fail.
        std::fill(reused.bytes.begin(), reused.bytes.end(), 0x5A);
        picture.grab(reused);
        EXPECT_TRUE(reused.bytes == fresh.bytes);
        for (const auto& [at, colour] : c.pixels)
            EXPECT_EQ(reused.pixel(static_cast<int>(at.x), static_cast<int>(at.y)), colour)
                << at.x << "," << at.y;
    }
}

TEST_F(WindowPictureTest, AClosedOrMinimisedWindowAndALostDisplayAreErrors) {
    desktop.setWindows({window(1, appPid, Rect(100, 100, 200, 100), green)});
    WindowPicture picture(*connection, capture(), processes());
    picture.grab();

    // The window still exists and stays listed, but hidden must be reported just like closed.
    desktop.updateWindow(1, [](FakeDesktop::Window& w) { w.facts.hidden = true; });
    try {
        picture.grab();
        FAIL() << "a minimised window was filmed";
    } catch (const DesktopError& error) {
        EXPECT_EQ(error.kind(), DesktopError::Kind::windowGone);
    }
    desktop.setWindows({});
    try {
        // Asking for changes has to fail as a grab does, or a caller that grabs only after a
        // change would wait on a closed window for ever.
        picture.changed();
        FAIL() << "a closed window was filmed";
    } catch (const DesktopError& error) {
        EXPECT_EQ(error.kind(), DesktopError::Kind::windowGone);
    }
    // The window is still gone at this point as well, so the lost display has to take precedence
    // in the error.
    desktop.loseDisplay();
    try {
        picture.grab();
        FAIL() << "a lost display was filmed";
    } catch (const DesktopError& error) {
        EXPECT_EQ(error.kind(), DesktopError::Kind::displayGone);
    }
}

TEST(ComposeOver, BlendsPremultipliedSourceOver) {
    BGRAFrame canvas = BGRAFrame::black(4, 1);
    BGRAFrame half = BGRAFrame::black(2, 1);
    // Half-transparent white, premultiplied: 0x80 in every channel.
    std::fill(half.bytes.begin(), half.bytes.end(), 0x80);
    // Placed at x = 1, the two pixels land on columns 1 and 2. Each colour channel becomes 0x80 +
    // 0, and alpha 0x80 + 0x7F = 0xFF, so the canvas stays opaque.
    composeOver(canvas, half, Point{1, 0}, Rect(0, 0, 4, 1));
    EXPECT_EQ(canvas.pixel(0, 0), black);
    EXPECT_EQ(canvas.pixel(1, 0), 0xFF808080u);
    EXPECT_EQ(canvas.pixel(2, 0), 0xFF808080u);

    BGRAFrame clear = BGRAFrame::black(4, 1);
    std::fill(clear.bytes.begin(), clear.bytes.end(), 0);
    composeOver(canvas, clear, Point{0, 0}, Rect(0, 0, 4, 1));
    EXPECT_EQ(canvas.pixel(1, 0), 0xFF808080u) << "a fully clear pixel leaves what is under it";

    // Clipping: nothing outside the clip or the canvas is touched, and nothing crashes.
    BGRAFrame white = BGRAFrame::black(10, 10);
    std::fill(white.bytes.begin(), white.bytes.end(), 0xFF);
    // The white frame would cover columns -3 to 6 and rows -4 to 5. The clip leaves columns 0 and
    // 1 of row 0, so column 2 keeps its grey although it is under the frame and on the canvas.
    composeOver(canvas, white, Point{-3, -4}, Rect(0, 0, 2, 1));
    EXPECT_EQ(canvas.pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(2, 0), 0xFF808080u);
}

}  // namespace
}  // namespace clipmoor
