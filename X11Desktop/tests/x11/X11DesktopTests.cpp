// Against a real X server: runs inside the test desktop session (Xvfb, openbox) that
// tests/x11/x11-session.sh starts for each test program run, and films the fixture app.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/BuildPaths.h"
#include "TestSupport/Eventually.h"
#include "X11Desktop/DesktopConnection.h"
#include "X11Desktop/WindowCapture.h"

// Xlib's macros (None, Status, Bool) clash with GoogleTest's names: Xlib comes last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

extern char** environ;

namespace clipmoor {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t swatchGreen = 0xFF00C853;
constexpr std::uint32_t dialogMagenta = 0xFFD500F9;

using testing::eventually;

// A child process of the test, killed and reaped when it goes.
class Child {
  public:
    // Starts the program with this process's environment, in which the given variables replace
    // inherited ones of the same name. A descriptor of 0 or more is handed to the child as its
    // descriptor 3; with -1 nothing is set up.
    Child(const std::vector<std::string>& arguments,
          const std::map<std::string, std::string>& environment = {}, int descriptor3 = -1) {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable(*entry);
            // An inherited variable that is about to be replaced is left out. If both stayed, the
            // name would be in the list twice, and the program could read the old value.
            if (!environment.contains(variable.substr(0, variable.find('='))))
                variables.push_back(variable);
        }
        for (const auto& [name, value] : environment)
            variables.push_back(name + "=" + value);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // The pointers refer to the strings' own storage, so they are taken only once the list of
        // variables is complete: growing it could move the strings. Both lists must then stay
        // untouched until posix_spawn returns, and each ends with a null pointer.
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate at 3 does not inherit a close-on-exec flag, so it is open in the new
        // program.
        if (descriptor3 >= 0)
            posix_spawn_file_actions_adddup2(&actions, descriptor3, 3);
        // Returns the error number itself and does not search PATH, so the first argument has to
        // be a path to the program.
        const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        // Released before the throw, since a constructor that throws gets no destructor call.
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error("cannot start " + arguments[0]);
    }
    ~Child() { kill(SIGKILL); }
    // Two copies would both kill and reap the same pid. startFixture can still return a Child by
    // value, because the returned temporary is built directly in the caller's variable.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    std::int32_t pid() const { return static_cast<std::int32_t>(pid_); }
    // Sends the signal and then waits for the process to end, so the signal must be one that ends
    // it; with any other the call would block. Further calls do nothing, which lets a test kill
    // the child early and leave the destructor to run later.
    void kill(int signal) {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        // Once reaped, the pid may be given to another process, so it must not be signalled again.
        // The check above also keeps this -1 from reaching ::kill, where it would mean every
        // process that may be signalled.
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

Child startFixture(std::vector<std::string> arguments = {},
                   std::map<std::string, std::string> environment = {}) {
    // The program's path goes in front, as argv[0] and as the file to run.
    arguments.insert(arguments.begin(), CLIPMOOR_FIXTURE_APP);
    // emplace leaves an existing entry alone, so a test can still choose another platform plugin.
    environment.emplace("QT_QPA_PLATFORM", "xcb");
    return Child(arguments, environment);
}

// The fixture's window once it is on screen and painted.
WindowCapture waitForWindow(DesktopConnection& desktop, std::int32_t pid) {
    std::optional<WindowCapture> capture;
    // Each attempt overwrites the capture, so the one returned comes from the attempt that
    // succeeded.
    EXPECT_TRUE(eventually([&] { return (capture = WindowCapture::find(desktop, pid)).has_value(); }))
        << "the fixture's window never showed";
    // The failed expectation above does not end the test; the throw does, before an empty capture
    // is used.
    if (!capture)
        throw std::runtime_error("no window");
    return *capture;
}

// Grabs until the centre of the fixture's swatch has its exact colour, and returns that frame. The
// swatch covers 16 to 215 across and 16 to 95 down, so its centre is at (116, 56). Errors from the
// grab are passed on, so the window must already be on screen.
BGRAFrame waitForSwatch(WindowPicture& picture) {
    BGRAFrame frame;
    EXPECT_TRUE(eventually([&] {
        frame = picture.grab();
        // The size is tested first, so that a frame too small to hold the point counts as not
        // ready and is not read out of bounds.
        return frame.width > 116 && frame.height > 56 && frame.pixel(116, 56) == swatchGreen;
    })) << "the swatch never showed";
    return frame;
}

// Raw Xlib for what the tests do to the desktop (what another app or the user would do).
class RawDisplay {
  public:
    RawDisplay() : display_(XOpenDisplay(nullptr)) {
        if (!display_)
            throw std::runtime_error("no display");
    }
    ~RawDisplay() { XCloseDisplay(display_); }
    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

    // An unmanaged window of a solid colour, over everything.
    Window coverWith(Rect area, unsigned long colour) {
        XSetWindowAttributes attributes{};
        // The window manager leaves such a window alone: it gets no border, no new position and no
        // entry in the client list.
        attributes.override_redirect = True;
        attributes.background_pixel = colour;
        const Window window = XCreateWindow(
            display_, root(), static_cast<int>(area.x), static_cast<int>(area.y),
            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 0, CopyFromParent,
            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        // Xlib takes 32-bit property data as an array of long, even where long has 64 bits, so the
        // variable must be a long.
        const long pid = 4000000;  // no such process: an app other than the fixture
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapRaised(display_, window);
        // Waits until the server has handled the requests. Without it they could still sit in this
        // connection's buffer while the test looks through another one.
        XSync(display_, False);
        return window;
    }

    // The pixel the screen shows at a root position, 0xRRGGBB.
    unsigned long screenPixel(int x, int y) {
        // Reading the root gives what is visible there, other windows included. That is what sets
        // it apart from a WindowPicture, and how a test proves that a cover is really in place.
        XImage* image = XGetImage(display_, root(), x, y, 1, 1, AllPlanes, ZPixmap);
        // The mask drops the bits above the 24 colour bits. A failed read gives 0, which looks
        // like black.
        const unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
        if (image)
            XDestroyImage(image);
        return pixel;
    }

  private:
    Display* display_;
};

TEST(X11Desktop, FindsTheFixturesWindowOnItsMonitor) {
    auto desktop = connectX11();
    Child fixture = startFixture({"--size", "640x480"});
    const WindowCapture capture = waitForWindow(*desktop, fixture.pid());

    EXPECT_EQ(capture.window.frame.width, 640);
    EXPECT_EQ(capture.window.frame.height, 480);
    EXPECT_EQ(capture.window.title, "Clipmoor Fixture");
    ASSERT_TRUE(capture.display);
    EXPECT_EQ(*capture.display, Rect(0, 0, 1920, 1080));
    // The monitor starts at (0, 0), so the window's position within it equals its root position.
    EXPECT_EQ(capture.sourceRect, Rect(capture.window.frame.x, capture.window.frame.y, 640, 480));

    const auto monitors = desktop->monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].frame, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(desktop->currentDesktop(), 0u);
    EXPECT_EQ(desktop->workArea(), Rect(0, 0, 1920, 1080));
    // The focus comes from the window manager some time after the window shows, so it has to be
    // waited for.
    EXPECT_TRUE(eventually([&] { return desktop->activeWindow() == capture.window.id; }))
        << "openbox gives a new window the focus";
    const auto clients = desktop->clientWindows();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].pid, fixture.pid());
}

TEST(X11Desktop, MinimisedOrNarrowWindowsAreNotFound) {
    auto desktop = connectX11();
    RawDisplay raw;
    {
        // The braces end this fixture's life before the next one starts. 50 is the widest size
        // that is still refused.
        Child narrow = startFixture({"--size", "50x200"});
        std::optional<DesktopWindow> shown;
        // Waits until the window is known to be listed and viewable, so that finding nothing
        // afterwards is due to its width and not to its being late.
        ASSERT_TRUE(eventually([&] {
            for (const auto& window : desktop->clientWindows())
                if (window.pid == narrow.pid() && window.viewable)
                    shown = window;
            return shown.has_value();
        }));
        ASSERT_EQ(shown->frame.width, 50);
        EXPECT_FALSE(WindowCapture::find(*desktop, narrow.pid()));
    }

    Child fixture = startFixture();
    const WindowCapture capture = waitForWindow(*desktop, fixture.pid());
    WindowPicture picture(*desktop, capture);
    waitForSwatch(picture);
    // This only sends the window manager a request. XSync makes sure the server has it, not that
    // the window manager has acted on it, hence the wait below.
    XIconifyWindow(raw.get(), static_cast<Window>(capture.window.id), DefaultScreen(raw.get()));
    XSync(raw.get(), False);
    // The window manager marks the window hidden and unmaps it, in an order of its own.
    EXPECT_TRUE(eventually([&] {
        for (const auto& window : desktop->clientWindows())
            if (window.id == capture.window.id)
                return window.hidden && !window.viewable;
        return false;
    }));
    EXPECT_FALSE(WindowCapture::find(*desktop, fixture.pid()));
    EXPECT_THROW(picture.grab(), DesktopError);

    // Restored, the window is filmed again: its pixmap is a new one after the map.
    XMapWindow(raw.get(), static_cast<Window>(capture.window.id));
    XSync(raw.get(), False);
    // The window must be found again before the next grab, because a grab of a hidden window
    // throws. The picture made before the minimising is used again and has to recover by itself.
    EXPECT_TRUE(eventually([&] { return WindowCapture::find(*desktop, fixture.pid()).has_value(); }));
    waitForSwatch(picture);
}

TEST(X11Desktop, AResizedWindowIsReadAtItsNewSizeWhileThePictureKeepsItsOwn) {
    auto desktop = connectX11();
    RawDisplay raw;
    Child fixture = startFixture({"--size", "640x480"});
    const WindowCapture capture = waitForWindow(*desktop, fixture.pid());
    WindowPicture picture(*desktop, capture);
    waitForSwatch(picture);

    // The window manager carries out the resize on its own time, so the new size is polled for
    // through the connection under test.
    XResizeWindow(raw.get(), static_cast<Window>(capture.window.id), 500, 400);
    XSync(raw.get(), False);
    ASSERT_TRUE(eventually([&] {
        const BGRAFrame& own = desktop->windowPicture(capture.window.id);
        return own.width == 500 && own.height == 400 && own.pixel(116, 56) == swatchGreen;
    }));
    BGRAFrame grab;
    // (600, 450) is inside the 640x480 picture but outside the 500x400 window. It must turn black
    // even though the frame is reused and held the window's pixels there.
    EXPECT_TRUE(eventually([&] {
        picture.grab(grab);
        return grab.pixel(116, 56) == swatchGreen && grab.pixel(600, 450) == 0xFF000000;
    })) << "the area the window left is black";
    EXPECT_EQ(grab.width, 640);
    EXPECT_EQ(grab.height, 480);
}

// The connection keeps a window's size and pixmap between reads: a window resized over and over while
// it is read (a user dragging its edge) is filmed at each size in turn, never taken for a closed one.
TEST(X11Desktop, AWindowResizedWhileItIsReadKeepsBeingFilmed) {
    auto desktop = connectX11();
    RawDisplay raw;
    Child fixture = startFixture({"--size", "640x480"});
    const WindowCapture capture = waitForWindow(*desktop, fixture.pid());
    WindowPicture picture(*desktop, capture);
    waitForSwatch(picture);

    std::atomic<bool> done{false};
    // The resizing goes over its own connection while this thread reads through another, so the
    // two threads share no Display in use.
    std::thread resizing([&] {
        for (int step = 0; !done; ++step) {
            // Widths alternate between 400 and 600, and heights go through 300, 400 and 500, so
            // six sizes come up before the pattern repeats.
            XResizeWindow(raw.get(), static_cast<Window>(capture.window.id), 400 + (step % 2) * 200,
                          300 + (step % 3) * 100);
            // Nothing here waits for a reply, so without the flush the requests would collect in
            // the buffer and not reach the server one by one.
            XFlush(raw.get());
            std::this_thread::sleep_for(2ms);
        }
    });
    std::map<int, int> widths;
    // The error is caught here so that the thread is still stopped and joined: destroying a
    // std::thread that has not been joined ends the whole program.
    try {
        BGRAFrame grab;
        for (int i = 0; i < 40; ++i) {
            // Reads the window at its size of the moment and counts the widths seen; the grab
            // after it goes through the picture, which keeps its own size.
            ++widths[desktop->windowPicture(capture.window.id).width];
            picture.grab(grab);
        }
    } catch (const DesktopError& error) {
        ADD_FAILURE() << "a window being resized was reported as " << error.what();
    }
    done = true;
    resizing.join();
    // Two widths prove that the reads really overlapped with the resizing; with one, the loop
    // would have tested nothing.
    EXPECT_GE(widths.size(), 2u) << "every read gave the same size";
}

TEST(X11Desktop, ThreadsWithTheirOwnConnectionsFilmAtOnceAndSurviveTheWindowClosing) {
    Child fixture = startFixture({"--animate"});
    // The connection used for the search closes when the lambda returns. The capture is used
    // afterwards with the threads' own connections, so it must not depend on the one that made it.
    WindowCapture capture = [&] {
        auto desktop = connectX11();
        return waitForWindow(*desktop, fixture.pid());
    }();
    std::atomic<int> grabs{0};
    std::atomic<int> closedErrors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            auto desktop = connectX11();
            WindowPicture picture(*desktop, capture);
            BGRAFrame frame;
            try {
                // The count is only an upper bound. The threads are meant to leave by the
                // exception when the window closes; one that got through all rounds would add
                // nothing to closedErrors.
                for (int i = 0; i < 20000; ++i) {
                    picture.grab(frame);
                    ++grabs;
                }
            } catch (const DesktopError& error) {
                // Other kinds of error are swallowed but not counted, so they show up as a total
                // below 3.
                if (error.kind() == DesktopError::Kind::windowGone)
                    ++closedErrors;
            }
        });
    }
    // Makes sure filming is under way before the fixture is killed, so the window closes between
    // or during grabs.
    ASSERT_TRUE(eventually([&] { return grabs.load() > 30; }));
    fixture.kill(SIGKILL);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(closedErrors.load(), 3) << "every thread learns that the window closed";
}

TEST(X11Desktop, TheSwatchIsExactInTheGrabAndOtherAppsNeverShowWhileTheAppsDialogDoes) {
    auto desktop = connectX11();
    RawDisplay raw;
    Child fixture = startFixture({"--size", "640x480", "--dialog"});
    const WindowCapture capture = waitForWindow(*desktop, fixture.pid());
    const Rect frame = capture.window.frame;

    // The dialog, moved over the main window.
    std::optional<DesktopWindow> dialog;
    ASSERT_TRUE(eventually([&] {
        for (const auto& window : desktop->clientWindows())
            if (window.pid == fixture.pid() && window.title == "Fixture Dialog" && window.viewable)
                dialog = window;
        return dialog.has_value();
    }));
    const Rect before = dialog->frame;
    XMoveWindow(raw.get(), static_cast<Window>(dialog->id), static_cast<int>(frame.x) + 300,
                static_cast<int>(frame.y) + 200);
    XSync(raw.get(), False);
    // Reads the dialog again until its frame differs from the one before the move, which leaves
    // its final position in the variable.
    ASSERT_TRUE(eventually([&] {
        for (const auto& window : desktop->clientWindows())
            if (window.id == dialog->id)
                dialog = window;
        return dialog->frame != before;
    }));
    // Where the dialog's swatch centre lies in the picture: it must be inside the main window.
    const int dialogX = static_cast<int>(dialog->frame.x - frame.x) + 76;
    const int dialogY = static_cast<int>(dialog->frame.y - frame.y) + 46;
    // The limits keep that centre clear of the main swatch, which ends at (215, 95), and inside
    // the 500x300 area that is covered next.
    ASSERT_TRUE(dialogX > 216 && dialogX < 500 && dialogY > 96 && dialogY < 300) << dialogX << "," << dialogY;

    // Another app's window covers the swatch and the dialog's swatch.
    raw.coverWith(Rect(frame.x, frame.y, 500, 300), 0xFF0000);
    // Without this wait the test could pass with no cover on the screen at all.
    ASSERT_TRUE(eventually([&] {
        return raw.screenPixel(static_cast<int>(frame.x) + 116, static_cast<int>(frame.y) + 56) == 0xFF0000;
    }));

    // The pointer rests on the swatch: it is never part of the picture.
    XWarpPointer(raw.get(), None, raw.root(), 0, 0, 0, 0, static_cast<int>(frame.x) + 116,
                 static_cast<int>(frame.y) + 56);
    XSync(raw.get(), False);

    WindowPicture picture(*desktop, capture);
    BGRAFrame grab;
    ASSERT_TRUE(eventually([&] {
        grab = picture.grab();
        // Both colours lie under the red cover on the screen, so they can only come from the
        // windows' own contents.
        return grab.pixel(116, 56) == swatchGreen && grab.pixel(300 + 76, 200 + 46) == dialogMagenta;
    })) << std::hex
        << grab.pixel(116, 56) << " " << grab.pixel(376, 246);
    EXPECT_EQ(grab.width, 640);
    EXPECT_EQ(grab.height, 480);
    // The two corners and the pixel diagonally beyond the second one pin the swatch to its exact
    // place, so a picture shifted by one pixel fails.
    EXPECT_EQ(grab.pixel(16, 16), swatchGreen) << "the swatch's top-left corner";
    EXPECT_EQ(grab.pixel(215, 95), swatchGreen) << "the swatch's bottom-right corner";
    EXPECT_NE(grab.pixel(216, 96), swatchGreen);
    // Samples every seventh pixel in both directions. 0xFFFF0000 is the cover's 0xFF0000 with full
    // alpha.
    for (int y = 0; y < grab.height; y += 7)
        for (int x = 0; x < grab.width; x += 7)
            ASSERT_NE(grab.pixel(x, y), 0xFFFF0000u) << "the other app shows at " << x << "," << y;
}

TEST(X11Desktop, TheFixturesButtonOpensItsDialog) {
    auto desktop = connectX11();
    RawDisplay raw;
    Child fixture = startFixture();
    const WindowCapture capture = waitForWindow(*desktop, fixture.pid());
    WindowPicture picture(*desktop, capture);
    waitForSwatch(picture);
    // "Open Dialog" sits at (240, 148), 120 x 28.
    XTestFakeMotionEvent(raw.get(), DefaultScreen(raw.get()), static_cast<int>(capture.window.frame.x) + 300,
                         static_cast<int>(capture.window.frame.y) + 162, CurrentTime);
    XTestFakeButtonEvent(raw.get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(raw.get(), 1, False, CurrentTime);
    XSync(raw.get(), False);
    EXPECT_TRUE(eventually([&] {
        for (const auto& window : desktop->clientWindows())
            if (window.pid == fixture.pid() && window.title == "Fixture Dialog" && window.viewable)
                return true;
        return false;
    }));
}

TEST(X11Desktop, AWindowClosedMidwayIsAnErrorNotACrash) {
    auto desktop = connectX11();
    Child fixture = startFixture();
    const WindowCapture capture = waitForWindow(*desktop, fixture.pid());
    WindowPicture picture(*desktop, capture);
    waitForSwatch(picture);

    fixture.kill(SIGKILL);
    // Waits until the window has left the client list, so the grab meets a window that is already
    // gone and not one that is just closing.
    ASSERT_TRUE(eventually([&] { return desktop->clientWindows().empty(); }));
    try {
        picture.grab();
        FAIL() << "a closed window was filmed";
    } catch (const DesktopError& error) {
        EXPECT_EQ(error.kind(), DesktopError::Kind::windowGone) << error.what();
    }
    try {
        // The connection's own read must report the same kind of error as the picture does.
        desktop->windowPicture(capture.window.id);
        FAIL() << "a destroyed window gave a picture";
    } catch (const DesktopError& error) {
        EXPECT_EQ(error.kind(), DesktopError::Kind::windowGone) << error.what();
    }
    // The connection is still good for everything else.
    EXPECT_EQ(desktop->monitors().size(), 1u);
}

TEST(X11Desktop, DamageTellsChangedPicturesFromStillOnes) {
    auto desktop = connectX11();
    Child still = startFixture({"--size", "400x300"});
    WindowPicture stillPicture(*desktop, waitForWindow(*desktop, still.pid()));
    waitForSwatch(stillPicture);
    // Once the app has painted everything, grabs leave nothing new to see.
    EXPECT_TRUE(eventually([&] {
        // Each attempt grabs and then allows 200 ms for late painting to arrive. Only an attempt
        // with no change in that time passes, so start-up repaints just cost another round.
        stillPicture.grab();
        std::this_thread::sleep_for(200ms);
        return !stillPicture.changed();
    }));

    Child moving = startFixture({"--size", "400x300", "--animate"});
    WindowPicture movingPicture(*desktop, waitForWindow(*desktop, moving.pid()));
    waitForSwatch(movingPicture);
    EXPECT_TRUE(eventually([&] { return movingPicture.changed(); }, 2s));
    const BGRAFrame first = movingPicture.grab();
    // The change has to be real: a reported change counts only when the grabbed bytes also differ
    // from the first frame.
    EXPECT_TRUE(
        eventually([&] { return movingPicture.changed() && movingPicture.grab().bytes != first.bytes; }, 2s));
    // Another app painting all the time leaves this picture still.
    EXPECT_TRUE(eventually([&] {
        stillPicture.grab();
        std::this_thread::sleep_for(300ms);
        return !stillPicture.changed();
    }));
}

TEST(X11Desktop, ThePointerIsReadInRootCoordinates) {
    auto desktop = connectX11();
    RawDisplay raw;
    Child fixture = startFixture();
    const WindowCapture capture = waitForWindow(*desktop, fixture.pid());
    const Rect frame = capture.window.frame;
    XWarpPointer(raw.get(), None, raw.root(), 0, 0, 0, 0, static_cast<int>(frame.x) + 30,
                 static_cast<int>(frame.y) + 40);
    XSync(raw.get(), False);
    // The pointer was placed relative to the window but is read in root coordinates, so the
    // window's position is subtracted again below.
    const auto pointer = desktop->pointer();
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->x - frame.x, 30);
    EXPECT_EQ(pointer->y - frame.y, 40);
}

TEST(X11Desktop, AWindowIsFilmedOnTheMonitorItOverlapsMost) {
    auto desktop = connectX11();
    RawDisplay raw;
    // Two monitors side by side: the left one takes over the screen's output, the right one is
    // virtual.
    XRRScreenResources* resources = XRRGetScreenResources(raw.get(), raw.root());
    ASSERT_TRUE(resources && resources->noutput > 0);
    RROutput output = resources->outputs[0];
    // Defines a monitor 960 wide and 1080 high at the given x; two of them side by side fill the
    // 1920 wide screen. With a count of 0 the outputs pointer is never read, so it may be null.
    const auto define = [&](const char* name, int x, RROutput* outputs, int count) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(raw.get(), count);
        monitor->name = XInternAtom(raw.get(), name, False);
        monitor->x = x;
        monitor->y = 0;
        monitor->width = 960;
        monitor->height = 1080;
        monitor->mwidth = 250;
        monitor->mheight = 280;
        for (int i = 0; i < count; ++i)
            monitor->outputs[i] = outputs[i];
        XRRSetMonitor(raw.get(), raw.root(), monitor);
        // The request already holds a copy of the data, so the structure can be freed at once.
        XRRFreeMonitors(monitor);
    };
    define("LEFT", 0, &output, 1);
    define("RIGHT", 960, nullptr, 0);
    XRRFreeScreenResources(resources);
    XSync(raw.get(), False);
    std::vector<Monitor> monitors;
    // The new layout has to be visible through the tested connection before a window is placed by
    // it.
    ASSERT_TRUE(eventually([&] {
        monitors = desktop->monitors();
        return monitors.size() == 2;
    }));
    std::vector<Rect> frames;
    for (const auto& monitor : monitors)
        frames.push_back(monitor.frame);
    const Rect right(960, 0, 960, 1080);
    ASSERT_NE(std::find(frames.begin(), frames.end(), right), frames.end());

    Child fixture = startFixture({"--size", "640x480"});
    WindowCapture capture = waitForWindow(*desktop, fixture.pid());
    const Rect before = capture.window.frame;
    // Mostly on the right monitor, 60 pixels on the left one.
    XMoveWindow(raw.get(), static_cast<Window>(capture.window.id), 900, 100);
    XSync(raw.get(), False);
    ASSERT_TRUE(eventually([&] {
        // While nothing is found, the previous capture is kept, so the loop goes on with a valid
        // one.
        capture = WindowCapture::find(*desktop, fixture.pid()).value_or(capture);
        return capture.window.frame != before;
    }));
    const Rect frame = capture.window.frame;
    // The window manager may not place the window at exactly 900, so a range is accepted. The
    // window must begin on the left monitor with less than 200 pixels there, so that the swatch
    // reaches across the border.
    ASSERT_TRUE(frame.x < 960 && frame.x > 960 - 200) << frame.x;
    EXPECT_EQ(capture.display, right);
    // The window starts left of its monitor, so x is negative here: at 900 it is 900 - 960 = -60.
    EXPECT_EQ(capture.sourceRect, Rect(frame.x - 960, frame.y, 640, 480));

    // The part on the other monitor stays black.
    WindowPicture picture(*desktop, capture);
    // The picture column where the right monitor begins. With the window at 900 it is 60: column
    // 59 must be black, and columns 60 and 215 show the swatch, whose last column is 215.
    const int edge = static_cast<int>(960 - frame.x);
    BGRAFrame grab;
    EXPECT_TRUE(eventually([&] {
        picture.grab(grab);
        return grab.pixel(edge - 1, 56) == 0xFF000000 && grab.pixel(edge, 56) == swatchGreen &&
               grab.pixel(215, 56) == swatchGreen;
    })) << std::hex
        << grab.pixel(edge - 1, 56) << " " << grab.pixel(edge, 56);
}

// A display of the test's own, with no window manager: the fallback listing, then the display
// going away under an open connection.
class PrivateDisplay {
  public:
    // Starts a server that picks a free display number and writes it to descriptor 3. The number
    // arrives only when the server is ready, so reading it also serves as the wait for start-up.
    PrivateDisplay() {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        server_ =
            std::make_unique<Child>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen",
                                                             "0", "800x600x24", "-nolisten", "tcp"},
                                    std::map<std::string, std::string>{}, fds[1]);
        // The parent's copy of the write end must be closed before reading. Otherwise a server
        // that dies early would never cause an end of file, and the read would block for ever.
        close(fds[1]);
        char text[32] = {};
        std::size_t length = 0;
        while (length < sizeof text - 1) {
            const ssize_t n = read(fds[0], text + length, sizeof text - 1 - length);
            // The number may come in pieces, so reading goes on until a newline, the end of the
            // data, an error or a full buffer.
            if (n <= 0 || text[length + static_cast<std::size_t>(n) - 1] == '\n') {
                length += n > 0 ? static_cast<std::size_t>(n) : 0;
                break;
            }
            length += static_cast<std::size_t>(n);
        }
        close(fds[0]);
        // Drops the final newline: "99\n" has length 3 and gives ":99". If nothing was read the
        // name is just ":", which the next test checks for.
        name_ = ":" + std::string(text, length > 0 ? length - 1 : 0);
    }
    const std::string& name() const { return name_; }
    // Returns after the server has been reaped, so the display is certainly gone by then. The
    // destructor's later kill does nothing.
    void stop() { server_->kill(SIGKILL); }

  private:
    std::unique_ptr<Child> server_;
    std::string name_;
};

TEST(X11Desktop, WithoutAWindowManagerTheRootsChildrenAreTheClients) {
    PrivateDisplay display;
    ASSERT_NE(display.name(), ":");
    auto desktop = connectX11(display.name());
    // The given DISPLAY replaces the session's one, so the fixture shows up on the private server.
    Child fixture = startFixture({"--size", "300x200"}, {{"DISPLAY", display.name()}});
    const WindowCapture capture = waitForWindow(*desktop, fixture.pid());
    EXPECT_EQ(capture.window.frame.width, 300);
    // The current desktop and the work area are published by a window manager. With none running
    // they must be empty and not a made-up default.
    EXPECT_FALSE(desktop->currentDesktop());
    EXPECT_FALSE(desktop->workArea());
    WindowPicture picture(*desktop, capture);
    waitForSwatch(picture);
}

TEST(X11Desktop, ADisplayThatGoesAwayIsAnErrorNotAnExit) {
    PrivateDisplay display;
    auto desktop = connectX11(display.name());
    // Shows that the connection worked, so the errors below come from the loss of the server.
    EXPECT_EQ(desktop->monitors().size(), 1u);
    display.stop();
    try {
        // Two requests are made, and either may be the one that notices the loss; the test fails
        // only if both return.
        desktop->clientWindows();
        desktop->pointer();
        FAIL() << "a lost display answered";
    } catch (const DesktopError& error) {
        EXPECT_EQ(error.kind(), DesktopError::Kind::displayGone) << error.what();
    }
    EXPECT_THROW(desktop->monitors(), DesktopError) << "the connection stays unusable";
    // Closing a connection whose server is gone must neither throw nor end the process.
    desktop.reset();
    try {
        connectX11(display.name());
        FAIL() << "a display that is gone was opened";
    } catch (const DesktopError& error) {
        // A display that cannot be opened has its own kind, distinct from displayGone, which is
        // for one lost while in use.
        EXPECT_EQ(error.kind(), DesktopError::Kind::noDisplay);
    }
}

}  // namespace
}  // namespace clipmoor
