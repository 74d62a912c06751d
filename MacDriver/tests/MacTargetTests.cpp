#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "DemoCore/process/ChildProcess.h"
#include "DemoCoreTesting/ManualClock.h"
#include "MacDriver/MacTarget.h"
#include "MacDriverTesting/RecordingInput.h"
#include "TestSupport/TemporaryFolder.h"
#include "X11Desktop/FakeDesktop.h"

namespace clipmoor {
namespace {

using testing::ManualClock;

// Time moves only when slept; with `realPause`, a small real pause per sleep lets a child process
// that was signalled exit.
void realPause(ManualClock& clock) {
    clock.onSleep = [](std::chrono::duration<double>) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
}

// The processes this test program started, from the kernel's list of each thread's children.
std::set<std::int32_t> childPids() {
    std::set<std::int32_t> pids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stream(task.path() / "children");
        for (std::int32_t pid = 0; stream >> pid;)
            pids.insert(pid);
    }
    return pids;
}

std::string procFile(std::int32_t pid, const char* name) {
    std::ifstream stream("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// A started program replaces the spawned copy of this one a moment later; waits (for real, it is
// another process) until the file exists or /proc shows the program's own command line.
bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A desktop where every process we start shows one window at `frame` once `showWindows` is set.
struct Desktop {
    FakeDesktop fake;
    ManualClock clock{SystemTime{}};
    std::shared_ptr<testing::RecordingInput> input = std::make_shared<testing::RecordingInput>();
    struct Control final : MacWindowControl {
        std::vector<std::pair<WindowId, Rect>> moves;
        std::vector<WindowId> activations;
        std::vector<WindowId> closes;
        void activate(WindowId window) override { activations.push_back(window); }
        void moveResize(WindowId window, const Rect& frame) override { moves.emplace_back(window, frame); }
        void close(WindowId window) override { closes.push_back(window); }
    };
    std::shared_ptr<Control> control = std::make_shared<Control>();
    std::atomic<bool> showWindows = true;
    Rect frame{300, 200, 640, 480};
    // Dialogs of every process we start, over its window (ids 201, 202, ...).
    std::vector<Rect> dialogs;
    JSONValue::Array trayItems;
    // Windows of processes the target did not start (another copy of an app, say).
    std::vector<FakeDesktop::Window> others;
    std::set<std::int32_t> before = childPids();

    MacDesktop services(const EnvironmentMap& environment = {}) {
        MacDesktop desktop;
        desktop.windows = [this] {
            std::vector<FakeDesktop::Window> windows = others;
            if (showWindows) {
                WindowId id = 100;
                for (std::int32_t pid : childPids()) {
                    if (before.contains(pid))
                        continue;
                    FakeDesktop::Window window;
                    window.facts = DesktopWindow{++id, pid, frame, true};
                    windows.push_back(window);
                    for (std::size_t i = 0; i < dialogs.size(); ++i) {
                        window.facts = DesktopWindow{201 + i, pid, dialogs[i], true};
                        window.facts.dialog = true;
                        windows.push_back(window);
                    }
                }
            }
            fake.setWindows(windows);
            return fake.connect();
        };
        desktop.control = control;
        desktop.input = input;
        desktop.clock = &clock;
        desktop.environment = environment;
        desktop.menuBarItemNames = [this](std::int32_t) { return trayItems; };
        return desktop;
    }
};

MacLaunchRequest request(std::optional<std::string> path,
                         std::optional<std::string> bundleId = std::nullopt) {
    MacLaunchRequest launch;
    launch.appPath = std::move(path);
    launch.bundleId = std::move(bundleId);
    return launch;
}

ToolError launchError(const MacLaunchRequest& launch, Desktop& desktop,
                      const EnvironmentMap& environment = {}) {
    try {
        MacTarget::launch(launch, desktop.services(environment));
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "launched";
    return ToolError();
}

void writeFile(const std::filesystem::path& path, const std::string& text, bool executable = false) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    if (executable)
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TEST(MacTarget, RefusesWhatItCannotStartWithTheWordsOfEachCase) {
    testing::TemporaryFolder folder;
    writeFile(folder / "notes.txt", "text");
    writeFile(folder / "Broken.desktop", "[Desktop Entry]\nType=Application\nExec=\"open\n");
    writeFile(folder / "Link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.com\n");
    writeFile(folder / "Gone.desktop", "[Desktop Entry]\nExec=clipmoor-no-such-program\n");
    writeFile(folder / "Empty.app/Contents/Info.plist", "not a plist");
    writeFile(folder / "Relative.desktop", "[Desktop Entry]\nExec=bin/sleep 30\n");
    writeFile(folder / "applications/org.example.Removed.desktop",
              "[Desktop Entry]\nHidden=true\nExec=/bin/sleep\n");
    const std::string dir = folder.path().string();
    Desktop desktop;
    struct Case {
        MacLaunchRequest launch;
        std::string code;
        std::string message;
        std::string details;
    };
    const Case cases[] = {
        {request(dir + "/Missing.app"), "mac_app_not_found", "No app at " + dir + "/Missing.app.",
         R"({"app_path":")" + dir + R"(/Missing.app"})"},
        {request(dir + "/Missing.desktop"), "mac_app_not_found", "No app at " + dir + "/Missing.desktop.",
         R"({"app_path":")" + dir + R"(/Missing.desktop"})"},
        {request(dir + "/notes.txt"), "mac_app_not_found",
         dir + "/notes.txt is not an executable or .app bundle.", ""},
        // Only ".app" in lower case names a bundle.
        {request(dir + "/Missing.APP"), "mac_app_not_found",
         dir + "/Missing.APP is not an executable or .app bundle.", ""},
        {request(dir + "/Broken.desktop"), "launch_failed",
         "Could not open " + dir + "/Broken.desktop: its Exec line is missing or malformed.", ""},
        {request(dir + "/Link.desktop"), "launch_failed",
         "Could not open " + dir + "/Link.desktop: it is a desktop entry of type Link, not an application.",
         ""},
        {request(dir + "/Gone.desktop"), "launch_failed",
         "Could not open " + dir + "/Gone.desktop: clipmoor-no-such-program is not an installed program.",
         ""},
        {request(dir + "/Empty.app"), "launch_failed",
         "Could not open " + dir + "/Empty.app: its Contents/Info.plist cannot be read.", ""},
        {request(dir + "/Relative.desktop"), "launch_failed",
         "Could not open " + dir + "/Relative.desktop: bin/sleep is not an installed program.", ""},
        {request(std::nullopt, "org.example.Removed"), "mac_app_not_found",
         "No installed app has the bundle id org.example.Removed.", R"({"bundle_id":"org.example.Removed"})"},
        {request(std::nullopt, "org.example.Missing"), "mac_app_not_found",
         "No installed app has the bundle id org.example.Missing.", R"({"bundle_id":"org.example.Missing"})"},
        {request(std::nullopt, "../../etc/passwd"), "mac_app_not_found",
         "No installed app has the bundle id ../../etc/passwd.", R"({"bundle_id":"../../etc/passwd"})"},
        {request(std::nullopt), "bad_request",
         "Give app_path (an .app or executable) or the bundle_id of an installed app.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolError error =
            launchError(c.launch, desktop, {{"XDG_DATA_HOME", dir}, {"XDG_DATA_DIRS", dir}});
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.hint, c.message);
        EXPECT_EQ(error.details ? error.details->jsonString() : "", c.details);
    }
}

TEST(MacTarget, StartsAnExecutableWithTheLaunchEnvironmentAndFindsItsWindow) {
    Desktop desktop;
    MacLaunchRequest launch = request("/bin/sleep");
    launch.arguments = {"30"};
    launch.environment = {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de_DE:de"}};
    const auto target = MacTarget::launch(launch, desktop.services());
    EXPECT_EQ(desktop.clock.sleeps(), 0);  // the window was there at the first check
    EXPECT_EQ(target->name(), "sleep");
    EXPECT_FALSE(target->bundleId());
    EXPECT_EQ(target->windowFrame(), desktop.frame);

    ASSERT_TRUE(waitFor([&] {
        return procFile(target->pid(), "cmdline") == std::string(
                                                         "/bin/sleep\0"
                                                         "30\0",
                                                         14);
    }));
    const std::string environment = '\0' + procFile(target->pid(), "environ");
    for (const char* entry : {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "LANG=de_DE.UTF-8", "LANGUAGE=de_DE:de",
                              "LC_ALL=", "LC_MESSAGES="}) {
        EXPECT_NE(environment.find(std::string(1, '\0') + entry + '\0'), std::string::npos) << entry;
    }

    // Sizing keeps the origin clear of the screen's top-left corner.
    struct Case {
        Rect before;
        Rect after;
    };
    for (const Case& c : {Case{{10, 500, 100, 100}, {40, 500, 1280, 720}},
                          Case{{300, 200, 100, 100}, {300, 200, 1280, 720}}}) {
        desktop.frame = c.before;
        target->setWindowSize({1280, 720});
        ASSERT_FALSE(desktop.control->moves.empty());
        EXPECT_EQ(desktop.control->moves.back().second, c.after);
    }
    const std::size_t sane = desktop.control->moves.size();
    for (Size absurd : {Size{std::nan(""), 720}, Size{0, 720}, Size{1280, 1e12}, Size{-5, 5}})
        target->setWindowSize(absurd);
    EXPECT_EQ(desktop.control->moves.size(), sane);

    desktop.showWindows = false;
    const std::size_t moves = desktop.control->moves.size();
    target->setWindowSize({1280, 720});
    target->bringToFront();
    EXPECT_EQ(desktop.control->moves.size(), moves);  // nothing to size or front without a window
    EXPECT_TRUE(desktop.control->activations.empty());
    EXPECT_FALSE(target->windowFrame());

    realPause(desktop.clock);
    target->terminate();
    EXPECT_FALSE(target->isRunning());
}

// Fault: a modal dialog that the window manager placed beyond the filmed window (a file chooser
// taller than the window) was filmed cut, and its parts beyond the window were listed nowhere.
TEST(MacTarget, DialogsBeyondTheWindowAreSizedDownOnceAndCentredOnIt) {
    Desktop desktop;
    desktop.dialogs = {Rect(250, 100, 700, 300), Rect(400, 300, 200, 100), Rect(900, 600, 200, 100)};
    MacLaunchRequest launch = request("/bin/sleep");
    launch.arguments = {"30"};
    const auto target = MacTarget::launch(launch, desktop.services());
    ASSERT_EQ(target->window()->id, 101u);

    // The wider one is asked to take the window's width, the one beside the window only to move; the
    // one inside stays where it is.
    target->placeDialogs();
    using Moves = std::vector<std::pair<WindowId, Rect>>;
    EXPECT_EQ(desktop.control->moves,
              (Moves{{201, Rect(300, 290, 640, 300)}, {203, Rect(520, 390, 200, 100)}}));
    // A dialog that would not shrink (this window manager moves nothing) is centred at its own size.
    desktop.control->moves.clear();
    target->placeDialogs();
    EXPECT_EQ(desktop.control->moves,
              (Moves{{201, Rect(270, 290, 700, 300)}, {203, Rect(520, 390, 200, 100)}}));

    // A dialog alone is the filmed window itself.
    desktop.control->moves.clear();
    desktop.frame = Rect();
    target->placeDialogs();
    EXPECT_TRUE(desktop.control->moves.empty());

    realPause(desktop.clock);
    target->terminate();
}

TEST(MacTarget, StartsADesktopEntryFoundByItsId) {
    testing::TemporaryFolder folder;
    writeFile(
        folder / "share/applications/org.example.Sleeper.desktop",
        "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=/bin/sh -c \"exec sleep \\\\$0\" 30 %U\n");
    Desktop desktop;
    MacLaunchRequest launch = request(std::nullopt, "org.example.Sleeper");
    const auto target =
        MacTarget::launch(launch, desktop.services({{"XDG_DATA_HOME", (folder / "share").string()},
                                                    {"XDG_DATA_DIRS", "/nonexistent"}}));
    EXPECT_EQ(target->name(), "Sleeper");
    EXPECT_EQ(target->bundleId(), "org.example.Sleeper");
    EXPECT_TRUE(waitFor([&] {
        return procFile(target->pid(), "cmdline") == std::string(
                                                         "sleep\0"
                                                         "30\0",
                                                         9);
    }));
}

TEST(MacTarget, AnAppWithoutAWindowFailsAfterTwentySecondsNamingItsTrayItems) {
    Desktop desktop;
    desktop.showWindows = false;
    MacLaunchRequest launch = request("/bin/sleep");
    launch.arguments = {"30"};
    ToolError plain = launchError(launch, desktop);
    EXPECT_EQ(plain.code, "mac_no_window");
    EXPECT_EQ(plain.hint,
              "sleep started but showed no window within 20 s (a launch dialog, or a window on another "
              "workspace?).");
    EXPECT_EQ(desktop.clock.sleeps(), 80);
    EXPECT_DOUBLE_EQ(desktop.clock.slept().count(), 20);

    desktop.trayItems = {JSONValue("Fixture"), JSONValue()};
    ToolError tray = launchError(launch, desktop);
    EXPECT_EQ(
        tray.hint,
        "sleep started without a window but has a menu bar item: it is a menu-bar app. Run prepare_macos "
        "again with menu_bar: true to film its panel.");
    EXPECT_EQ(tray.details->jsonString(), R"({"menu_bar_items":["Fixture",null]})");

    // Menu-bar mode does not wait for a window.
    launch.waitForWindow = false;
    const int sleeps = desktop.clock.sleeps();
    EXPECT_NO_THROW(MacTarget::launch(launch, desktop.services()));
    EXPECT_EQ(desktop.clock.sleeps(), sleeps);
}

TEST(MacTarget, TerminateEndsAnAppThatIgnoresTheCloseAndSigterm) {
    testing::TemporaryFolder folder;
    Desktop desktop;
    realPause(desktop.clock);
    MacLaunchRequest launch = request("/bin/sh");
    launch.arguments = {"-c", "trap '' TERM; touch \"$0\"; while :; do sleep 0.05; done",
                        (folder / "ready").string()};
    const auto target = MacTarget::launch(launch, desktop.services());
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder / "ready"); }));
    const WindowId window = target->window()->id;
    target->terminate();
    EXPECT_FALSE(target->isRunning());
    EXPECT_EQ(desktop.control->closes, std::vector<WindowId>{window});  // asked politely first
    // The close and SIGTERM waits ran out on the clock; SIGKILL ended it at once.
    EXPECT_GE(desktop.clock.slept().count(), 2.5);
    EXPECT_LE(desktop.clock.slept().count(), 3.5);
}

TEST(MacTarget, TerminateStopsAtTheFirstStepThatEndsTheApp) {
    Desktop desktop;
    realPause(desktop.clock);
    MacLaunchRequest launch = request("/bin/sleep");
    launch.arguments = {"30"};
    const auto target = MacTarget::launch(launch, desktop.services());
    target->terminate();  // the fake desktop's close does nothing; SIGTERM ends sleep
    EXPECT_FALSE(target->isRunning());
    // The close wait's second, as ten sleeps of 0.1 s add up in doubles (just under 1.0): SIGTERM
    // may end sleep before the next check, so nothing more need be slept.
    EXPECT_GE(desktop.clock.slept().count(), 0.999);
    EXPECT_LT(desktop.clock.slept().count(), 2.5);
}

// A single-instance app hands the launch to its running copy over D-Bus and exits: the target is
// the copy whose window carries the entry's class, and a dialog of it is never taken for its window.
// That copy ran before the launch (the user's own, unsaved documents perhaps), so ending the target
// leaves it running.
TEST(MacTarget, AnAppThatHandsOverIsFoundByItsWindowClass) {
    testing::TemporaryFolder folder;
    writeFile(folder / "share/applications/org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true\nStartupWMClass=EditorApp\n");
    auto running = ChildProcess::spawn("/bin/sleep", {"30"}, {});
    // Start times in /proc count clock ticks of 10 ms: the copy must be older by one at least.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Desktop desktop;
    realPause(desktop.clock);
    desktop.showWindows = false;  // the started process shows none before it exits
    const auto copy = static_cast<std::int32_t>(running->pid());
    FakeDesktop::Window main;
    main.facts = DesktopWindow{7, copy, Rect(100, 100, 640, 480), true};
    main.facts.windowClass = "editorapp";
    FakeDesktop::Window dialog = main;
    dialog.facts.id = 8;
    dialog.facts.frame = Rect(150, 150, 548, 131);
    dialog.facts.dialog = true;
    FakeDesktop::Window stranger = main;
    stranger.facts.id = 9;
    stranger.facts.pid = 1;
    stranger.facts.windowClass = "Other";
    stranger.facts.frame = Rect(0, 0, 1200, 900);
    desktop.others = {stranger, dialog, main};

    const auto target = MacTarget::launch(request(std::nullopt, "org.example.Editor"),
                                          desktop.services({{"XDG_DATA_HOME", (folder / "share").string()},
                                                            {"XDG_DATA_DIRS", "/nonexistent"}}));
    EXPECT_EQ(target->pid(), copy);
    EXPECT_EQ(target->windowPid(), copy);
    ASSERT_TRUE(target->window());
    EXPECT_EQ(target->window()->id, 7u);
    EXPECT_TRUE(target->isRunning());
    target->terminate();
    EXPECT_TRUE(running->isRunning());
    EXPECT_TRUE(desktop.control->closes.empty());
}

TEST(MacTargetGeometry, PointsMustLieInsideTheWindow) {
    const Rect window{100, 200, 640, 480};
    EXPECT_EQ(MacTargetGeometry::screenPoint(window, {10, 20}, "App"), (Point{110, 220}));
    EXPECT_EQ(MacTargetGeometry::screenPoint(window, {640, 480}, "App"), (Point{740, 680}));
    struct Case {
        Point point;
        const char* message;
    };
    for (const Case& c :
         {Case{{-1, 20}, "The point (-1, 20) is outside App's window (640\u00d7480)."},
          Case{{10, 480.5}, "The point (10, 480.5) is outside App's window (640\u00d7480)."},
          Case{{std::nan(""), 1}, "The point (nan, 1) is outside App's window (640\u00d7480)."}}) {
        try {
            MacTargetGeometry::screenPoint(window, c.point, "App");
            ADD_FAILURE() << c.message;
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_EQ(error.hint, c.message);
        }
    }
}

}  // namespace
}  // namespace clipmoor
