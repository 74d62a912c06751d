// The desktop driver and the preparation over a scripted app that logs what it is asked to do.

#include <gtest/gtest.h>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"
#include "FlowEngineTesting/FakeDriver.h"
#include "LiveDrivers/MacAppDriver.h"
#include "LiveDrivers/MacPreparation.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

// A fake app that writes its actions to a log as short lines, so a test can compare a whole
// sequence including its order. Plain queries, such as the pid, the window frame or whether the
// interface is exposed, leave no line.
class ScriptedApp final : public DesktopApp {
  public:
    // The log belongs to the caller and is held by reference, so several launched copies write to
    // one list and their launches and quits appear in order.
    explicit ScriptedApp(std::vector<std::string>& log) : log_(log) {}
    std::int32_t pid() const override { return 777; }
    std::string name() const override { return "Fixture"; }
    std::optional<std::string> bundleId() const override { return reportedBundleId; }
    std::optional<Rect> windowFrame() override { return frame; }
    void setWindowSize(Size size) noexcept override {
        // Logged before the refusal is considered, so a test sees the attempt even when the frame
        // stays as it was.
        log_.push_back("size " + text(size.width) + "x" + text(size.height));
        if (frame && !refusesResize)
            frame = Rect(frame->x, frame->y, size.width, size.height);
    }
    void bringToFront() noexcept override { log_.push_back("front"); }
    ScreenState snapshot(std::int64_t depth) override {
        log_.push_back("snapshot " + std::to_string(depth));
        return {};
    }
    void terminate() noexcept override { log_.push_back("quit"); }
    bool exposesInterface() override { return exposes; }
    bool wasRunningBefore() const override { return runningBefore; }
    std::string press(std::int64_t handle) override {
        log_.push_back("press " + std::to_string(handle));
        // Differs from the "click" that the driver fills in by default, which lets a test see that
        // the method came from the app.
        return "ax_press";
    }
    void click(Point point, bool restoring) override {
        log_.push_back("click " + at(point) + flag(restoring));
    }
    void movePointer(Point point) noexcept override { log_.push_back("move " + at(point)); }
    bool setValue(const std::string& value, std::int64_t handle) override {
        log_.push_back("set " + std::to_string(handle) + " " + value);
        return true;
    }
    void scroll(std::int32_t dx, std::int32_t dy, Point point, bool restoring) override {
        log_.push_back("scroll " + std::to_string(dx) + "," + std::to_string(dy) + " " + at(point) +
                       flag(restoring));
    }
    void drag(Point from, Point to, std::chrono::duration<double>, bool restoring) override {
        log_.push_back("drag " + at(from) + " " + at(to) + flag(restoring));
    }
    void type(const std::string& value, std::chrono::duration<double> pause) override {
        log_.push_back("type " + value + " " + text(pause.count() * 1000) + "ms");
    }
    void pressKey(const std::string& key) override {
        // Two keys are known here. An unknown one throws before anything is logged, so a refused
        // key leaves no trace.
        if (key != "escape" && key != "cmd+n")
            throw ToolError("bad_request", "unknown key");
        log_.push_back("key " + key);
    }

    std::optional<Rect> frame = Rect(100, 200, 800, 600);
    std::optional<std::string> reportedBundleId;
    bool refusesResize = false;
    bool exposes = true;
    bool runningBefore = false;

  private:
    // Cuts off the fraction, so 1281.9 appears as 1281 in the log.
    static std::string text(double value) { return std::to_string(static_cast<std::int64_t>(value)); }
    static std::string at(Point point) { return text(point.x) + "," + text(point.y); }
    // Carries its own leading space: a restoring click reads "click 10,20 restore", and one that
    // leaves the pointer there ends after the coordinates.
    static std::string flag(bool restoring) { return restoring ? " restore" : ""; }
    std::vector<std::string>& log_;
};

// The recording flag is set by the test; start and stop do not change it.
class StubRecorder final : public FilmingRecorder {
  public:
    std::uint64_t start(const std::filesystem::path&) override { return 1; }
    RecordingSummary stop() override { return {}; }
    bool isRecording() const override { return recording; }
    bool recording = false;
};

// The services of a driver, faked around one log, one manual clock and one recorder. The lambdas
// made by services() capture this object, so a Desk must stay in place and outlive the drivers
// built from it.
struct Desk {
    std::vector<std::string> log;
    std::vector<DesktopLaunch> launches;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<StubRecorder> recorder = std::make_shared<StubRecorder>();
    std::function<void()> prepareStep;
    std::function<void(ScriptedApp&)> onLaunch;
    bool trackedPointer = false;

    MacAppDriverServices services() {
        return MacAppDriverServices{
            .launch =
                [this](const DesktopLaunch& launch) {
                    launches.push_back(launch);
                    log.push_back("launch");
                    auto app = std::make_shared<ScriptedApp>(log);
                    // Lets a test adjust the new app before the code under test gets hold of it.
                    if (onLaunch)
                        onLaunch(*app);
                    return app;
                },
            .makeRecorder =
                [this](std::int32_t pid, bool track, std::function<void()> prepare) {
                    EXPECT_EQ(pid, 777);
                    trackedPointer = track;
                    // Stored and not run, so a test can call the step itself and look at its
                    // effect alone.
                    prepareStep = std::move(prepare);
                    return recorder;
                },
            .screenshot = [](std::int32_t,
                             std::int64_t width) { return std::vector<std::uint8_t>(1, width / 100); },
            .clock = clock,
        };
    }

    // The first app is created directly and not through launch, so both the log and the list of
    // launches start out empty.
    std::shared_ptr<MacAppDriver> driver(bool pointerMotion = true, FlowTarget target = {}) {
        target.kind = TargetKind::macos;
        return std::make_shared<MacAppDriver>(target, std::vector<std::string>{}, pointerMotion,
                                              FlowEnvironment{}, std::make_shared<ScriptedApp>(log),
                                              services());
    }
};

TEST(MacAppDriver, LaunchArgumentsKeepTheFlowsAndTheLocaleGoesToTheEnvironment) {
    struct Case {
        std::optional<std::string> locale;
        std::map<std::string, std::string> expected;
    };
    // The cases cover no locale, a locale with a territory, a bare language, and one that already
    // names its encoding, which must not get ".UTF-8" a second time. The flow's own variable "A"
    // has to survive in each of them.
    for (const Case& c : std::vector<Case>{
             {std::nullopt, {{"A", "1"}}},
             {"fr_FR", {{"A", "1"}, {"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "fr_FR:fr"}}},
             {"de", {{"A", "1"}, {"LANG", "de.UTF-8"}, {"LANGUAGE", "de"}}},
             {"pt_BR.UTF-8", {{"A", "1"}, {"LANG", "pt_BR.UTF-8"}, {"LANGUAGE", "pt_BR:pt"}}},
         }) {
        FlowEnvironment environment;
        environment.locale = c.locale;
        environment.launchArgs = std::vector<std::string>{"--demo"};
        environment.env = std::map<std::string, std::string>{{"A", "1"}};
        EXPECT_EQ(MacAppDriver::launchArguments(environment), std::vector<std::string>{"--demo"});
        EXPECT_EQ(MacAppDriver::launchEnvironment(environment), c.expected) << c.locale.value_or("none");
    }
}

// A handle of 3 goes to press, while -1 and a missing element both fall back to the point.
TEST(MacAppDriver, TapPressesElementsWithAHandleAndClicksPoints) {
    Desk desk;
    auto driver = desk.driver();
    UIElement element;
    element.handle = 3;
    EXPECT_EQ(driver->tap(element, {10, 20}).method, "ax_press");
    element.handle = -1;
    EXPECT_EQ(driver->tap(element, {10, 20}).method, "click");
    EXPECT_EQ(driver->tap(std::nullopt, {5, 6}).method, "click");
    // No recorder exists in this test, so the clicks restore the pointer. The press is logged
    // without coordinates because it addresses the element by its handle.
    EXPECT_EQ(desk.log, (std::vector<std::string>{"press 3", "click 10,20 restore", "click 5,6 restore"}));
}

TEST(MacAppDriver, ThePointerTravelsOnlyWhileATakeFilmsIt) {
    struct Case {
        bool pointerMotion;
        bool recording;
        std::vector<std::string> expected;
    };
    // Both conditions are needed for the pointer to travel: motion switched on and a take in
    // progress. With both, the app is raised and the pointer moves before each gesture, and it
    // stays there afterwards. With either missing, the gesture restores the pointer and the app is
    // not raised.
    for (const Case& c : std::vector<Case>{
             {true, true, {"front", "move 10,20", "click 10,20", "front", "move 1,2", "drag 1,2 3,4"}},
             {true, false, {"click 10,20 restore", "drag 1,2 3,4 restore"}},
             {false, true, {"click 10,20 restore", "drag 1,2 3,4 restore"}},
         }) {
        Desk desk;
        auto driver = desk.driver(c.pointerMotion);
        // Without this call the driver would hold no recorder and the first case could not count
        // as filming.
        driver->makeRecorder();
        // Set after the recorder was handed over; it works because the driver asks the recorder
        // anew at each gesture.
        desk.recorder->recording = c.recording;
        driver->tap(std::nullopt, {10, 20});
        driver->swipe({1, 2}, {3, 4}, 0.3s);
        EXPECT_EQ(desk.log, c.expected);
        // The recorder is told about pointer tracking from the setting alone, whether or not it is
        // recording.
        EXPECT_EQ(desk.trackedPointer, c.pointerMotion);
    }
}

TEST(MacAppDriver, ScrollsByTheAreaAndReportsTheEquivalentSwipe) {
    struct Case {
        std::string direction;
        std::optional<Rect> area;
        std::string expectedCall;
        Point from, to;
    };
    // Half of the 800-point height is 400, so "down" scrolls by 400 and the swipe runs from y 400
    // to 0. In the 300x100 area half the width is 150, so "left" scrolls by -150 and the swipe
    // ends at x 300. "sideways" shows that an unknown direction behaves as "left".
    for (const Case& c : std::vector<Case>{
             {"down", std::nullopt, "scroll 0,400 640,400 restore", {640, 400}, {640, 0}},
             {"up", std::nullopt, "scroll 0,-400 640,400 restore", {640, 400}, {640, 800}},
             {"left", Rect(0, 0, 300, 100), "scroll -150,0 150,50 restore", {150, 50}, {300, 50}},
             {"sideways", Rect(0, 0, 300, 100), "scroll -150,0 150,50 restore", {150, 50}, {300, 50}},
         }) {
        Desk desk;
        const Gesture gesture = desk.driver()->scroll(c.direction, c.area, 0.5, Size{1280, 800});
        EXPECT_EQ(desk.log, std::vector<std::string>{c.expectedCall}) << c.direction;
        EXPECT_EQ(gesture.from, c.from);
        EXPECT_EQ(gesture.to, c.to);
    }
}

TEST(MacAppDriver, KeysTypingAndValues) {
    Desk desk;
    auto driver = desk.driver();
    driver->press("dismiss_keyboard");
    // The special name is matched with its exact case. This spelling is passed on as an ordinary
    // key, and the app refuses it.
    EXPECT_THROW(driver->press("Dismiss_Keyboard"), ToolError);
    // Empty text still raises the app and reaches its type call, hence the two spaces in the
    // expected "type  45ms".
    driver->type("");
    UIElement element;
    element.handle = -1;
    // A negative handle is turned down by the driver itself, so no "set" line appears for it.
    EXPECT_FALSE(driver->setValue("x", element));
    element.handle = 2;
    EXPECT_TRUE(driver->setValue("x", element));
    // Without a depth the driver asks for its default, which the log shows as 40.
    driver->snapshot(std::nullopt);
    driver->snapshot(5);
    EXPECT_EQ(desk.log, (std::vector<std::string>{"key escape", "front", "type  45ms", "set 2 x",
                                                  "snapshot 40", "snapshot 5"}));
}

TEST(MacAppDriver, RelaunchUsesTheTargetAndTheCurrentLocale) {
    // Both rounds use the same target with a window size; the tray round proves that the size is
    // left out there.
    for (bool menuBar : {false, true}) {
        Desk desk;
        FlowTarget target;
        target.appPath = "/opt/app/bin/fixture";
        target.windowSize = Size{1280, 720};
        if (menuBar) {
            target.menuBar = true;
            target.menuBarLabel = "Weather";
        }
        auto driver = desk.driver(true, target);
        driver->setLocale("fr_FR");
        // A missing locale must not clear the French one set just before, as the launch
        // environment below confirms.
        driver->setLocale(std::nullopt);
        driver->relaunch(false);
        ASSERT_EQ(desk.launches.size(), 1u);
        const DesktopLaunch& launch = desk.launches[0];
        EXPECT_EQ(launch.appPath, "/opt/app/bin/fixture");
        EXPECT_EQ(launch.environment.at("LANG"), "fr_FR.UTF-8");
        EXPECT_EQ(launch.menuBar, menuBar);
        EXPECT_EQ(launch.menuBarLabel, menuBar ? std::optional<std::string>("Weather") : std::nullopt);
        // The order matters: the old copy quits before the new one starts, and the window gets its
        // size before it is raised.
        const std::vector<std::string> windowed{"quit", "launch", "size 1280x720", "front"};
        const std::vector<std::string> tray{"quit", "launch", "front"};
        EXPECT_EQ(desk.log, menuBar ? tray : windowed);
        // The half second after the launch passes on the manual clock, so the test can measure it
        // without waiting.
        EXPECT_DOUBLE_EQ(desk.clock->slept().count(), 0.5);
        EXPECT_EQ(driver->environment().locale, "fr_FR");
    }
}

TEST(MacAppDriver, TheRecordersPreparationBringsTheAppToTheFront) {
    Desk desk;
    auto driver = desk.driver();
    driver->makeRecorder();
    // Building the recorder must hand over the step but not run it: the log checked below holds
    // the single "front" from the explicit call.
    ASSERT_TRUE(desk.prepareStep);
    desk.prepareStep();
    EXPECT_EQ(desk.log, std::vector<std::string>{"front"});
    // The fake screenshot returns one byte holding the requested width divided by 100, so 8 stands
    // for a width in the 800s.
    EXPECT_EQ(driver->screenshot(), std::vector<std::uint8_t>{8});
}

// Permissions with answers chosen by the test. The counter shows whether the user would have been
// asked, and how often.
class FixedPermissions final : public MacPermissions {
  public:
    bool accessibilityGranted() override { return accessibility; }
    bool screenRecordingGranted() override { return screenRecording; }
    void request() override { ++requests; }
    bool accessibility = true, screenRecording = true;
    int requests = 0;
};

// Everything one preparation needs. Its lambdas capture this object, and the returned driver keeps
// the services of its desk, so it has to outlive that driver.
struct Preparing {
    Desk desk;
    FixedPermissions permissions;
    // Large enough that the default window comes out as 1280x720, the size expected wherever a
    // test gives none.
    Size screen{1512, 944};

    std::shared_ptr<AppDriver> prepare(const std::string& json) {
        MacPreparationServices services{
            .permissions = &permissions,
            .desktopNotes = [] { return std::vector<std::string>{"desktop note"}; },
            .visibleScreenSize = [this] { return screen; },
            .driver = desk.services(),
        };
        // Arguments are decoded from JSON as a tool call would be, so errors raised by decoding
        // surface from this helper too.
        return MacPreparation::prepare(decodeArguments<PrepareMac>(JSONValue::parse(json)), "/work/here", {},
                                       services);
    }
};

TEST(MacPreparation, DefaultWindowSizes) {
    struct Case {
        Size screen, expected;
    };
    // For 1440x875, 85% of the width is 1224, which rounds down to 1216, 76 times 16, with a
    // height of 684. The third screen would allow more than 2100 points and is held at 1600. The
    // last would give 592 and is raised to 640.
    for (const Case& c : std::vector<Case>{{{1512, 944}, {1280, 720}},
                                           {{1440, 875}, {1216, 684}},
                                           {{2560, 1415}, {1600, 900}},
                                           {{700, 500}, {640, 360}}})
        EXPECT_EQ(MacPreparation::defaultWindowSize(c.screen), c.expected) << c.screen.width;
}

TEST(MacPreparation, DecidesTheWindowSizeAndItsNotes) {
    const std::string note1000 =
        "window: 1000x800 is not 16:9, so app_preview_mac crops the sides; pass window_size [1280, 720] (or "
        "another 16:9 size the app allows) for Mac App Previews.";
    struct Case {
        std::string arguments;
        std::optional<Size> size;
        std::vector<std::string> notes;
        std::vector<std::string> log;
    };
    // A requested size is stored without a "size" line, since the trial window is not resized for
    // it. A single number counts as no request and gets the default. 1281.9x720.5 is close enough
    // to 16:9 to earn no note, while 1000x800 gets one. Keeping the window size records none at
    // all.
    for (const Case& c : std::vector<Case>{
             {R"({"app_path":"bin/app","window_size":[1280,720]})", Size{1280, 720}, {}, {"launch", "quit"}},
             {R"({"app_path":"bin/app","window_size":[1281.9,720.5]})",
              Size{1281.9, 720.5},
              {},
              {"launch", "quit"}},
             {R"({"app_path":"bin/app","window_size":[1000,800]})",
              Size{1000, 800},
              {note1000},
              {"launch", "quit"}},
             {R"({"app_path":"bin/app","window_size":[1280]})",
              Size{1280, 720},
              {},
              {"launch", "size 1280x720", "quit"}},
             {R"({"app_path":"bin/app","keep_window_size":true})", std::nullopt, {}, {"launch", "quit"}},
             {R"({"app_path":"bin/app"})", Size{1280, 720}, {}, {"launch", "size 1280x720", "quit"}},
         }) {
        Preparing p;
        auto driver = p.prepare(c.arguments);
        EXPECT_EQ(driver->target().windowSize, c.size) << c.arguments;
        // Notes about the desktop come ahead of those about the window, and the comparison covers
        // that order.
        std::vector<std::string> notes{"desktop note"};
        notes.insert(notes.end(), c.notes.begin(), c.notes.end());
        EXPECT_EQ(driver->notes(), notes) << c.arguments;
        EXPECT_EQ(p.desk.log, c.log) << c.arguments;
        EXPECT_EQ(driver->target().appPath, "/work/here/bin/app");
        EXPECT_EQ(driver->kind(), TargetKind::macos);
    }
}

// An app without its interface on the accessibility bus: the copy Clipmoor started is started once
// more (the second start registers, or a note says it does not); the user's own copy, which a
// single-instance app hands the launch to, is never started again and the note asks for it to be
// quit.
TEST(MacPreparation, AnAppWithoutItsInterfaceIsStartedAgainOnlyWhenClipmoorStartedIt) {
    struct Case {
        const char* name;
        std::vector<bool> exposes;  // per launch
        bool runningBefore;
        std::vector<std::string> log;
        std::optional<std::string> note;
    };
    // The expected notes come from the function under test, so the cases check which note is
    // chosen; the wording is checked separately at the end.
    const std::string userCopy = MacPreparation::noInterfaceNote("Fixture", true);
    const std::string noneAtAll = MacPreparation::noInterfaceNote("Fixture", false);
    // The retry depends on who started the app. A fresh copy that exposes nothing is quit and
    // launched once more, and not a third time. A copy that was already running gets no second
    // launch.
    for (const Case& c : std::vector<Case>{
             {"exposed", {true}, false, {"launch", "quit"}, std::nullopt},
             {"registers once restarted",
              {false, true},
              false,
              {"launch", "quit", "launch", "quit"},
              std::nullopt},
             {"never registers", {false, false}, false, {"launch", "quit", "launch", "quit"}, noneAtAll},
             {"the user's copy", {false}, true, {"launch", "quit"}, userCopy},
         }) {
        Preparing p;
        std::size_t launches = 0;
        p.desk.onLaunch = [&](ScriptedApp& app) {
            // Takes the entry for this launch and repeats the last one if there are more launches
            // than entries, so an extra launch shows up as a wrong log and not as an exception.
            app.exposes = c.exposes.at(std::min(launches++, c.exposes.size() - 1));
            app.runningBefore = c.runningBefore;
        };
        auto driver = p.prepare(R"({"app_path":"app","window_size":[1280,720]})");
        EXPECT_EQ(p.desk.log, c.log) << c.name;
        std::vector<std::string> notes{"desktop note"};
        if (c.note)
            notes.push_back(*c.note);
        EXPECT_EQ(driver->notes(), notes) << c.name;
    }
    const std::string note = MacPreparation::noInterfaceNote("mousepad", true);
    EXPECT_NE(note.find("ask the user to quit mousepad, then call prepare_macos again"), std::string::npos);
}

TEST(MacPreparation, AWindowThatRefusesToShrinkIsRecordedAsItIs) {
    Preparing p;
    p.desk.onLaunch = [](ScriptedApp& app) {
        // The frame is neither 16:9 nor the default size, so the recorded size can only come from
        // reading the window back after the refused resize.
        app.frame = Rect(0, 0, 1400, 900);
        app.refusesResize = true;
    };
    auto driver = p.prepare(R"({"app_path":"app"})");
    EXPECT_EQ(driver->target().windowSize, (Size{1400, 900}));
    // rfind with position 0 matches at the start only, so this is a prefix check on the last note.
    EXPECT_EQ(driver->notes().back().rfind("window: 1400x900 is not 16:9", 0), 0u);
    // The pause between resizing and reading the frame is the only time spent.
    EXPECT_DOUBLE_EQ(p.desk.clock->slept().count(), 0.2);
}

TEST(MacPreparation, TrayModeIgnoresTheWindowSize) {
    Preparing p;
    // [0,0] would be refused for a windowed app, so getting a driver at all shows that the size is
    // not checked in tray mode. The spaces around the label test that it is trimmed.
    auto driver =
        p.prepare(R"({"bundle_id":"org.example.Weather","menu_bar_item":"  Weather ","window_size":[0,0]})");
    EXPECT_EQ(driver->target().windowSize, std::nullopt);
    EXPECT_EQ(driver->target().menuBar, true);
    EXPECT_EQ(driver->target().menuBarLabel, "Weather");
    EXPECT_EQ(driver->target().appPath, std::nullopt);
    EXPECT_EQ(driver->target().bundleId, "org.example.Weather");
    // The desktop note and the tray note, with none about the window size.
    ASSERT_EQ(driver->notes().size(), 2u);
    EXPECT_EQ(driver->notes()[1].rfind("menu bar: filming the panel", 0), 0u);
    EXPECT_TRUE(p.desk.launches.at(0).menuBar);
    EXPECT_EQ(p.desk.launches.at(0).menuBarLabel, "Weather");
}

TEST(MacPreparation, RefusesUnusableSizesAndMissingPermissionsBeforeLaunching) {
    // One side is zero, negative, enormous, or just beyond the limit of 16384; each must fail
    // before a launch.
    for (const std::string size : {"[1280,0]", "[-1280,720]", "[1e300,720]", "[20000,720]"}) {
        Preparing p;
        try {
            p.prepare(R"({"app_path":"app","window_size":)" + size + "}");
            // Reached only if the preparation accepted the size.
            ADD_FAILURE() << size;
        } catch (const ToolError& error) {
            // A size past any screen is refused where the arguments are decoded, the others here;
            // both name the key.
            EXPECT_EQ(error.code, "bad_request") << size;
            EXPECT_NE(error.hint.find("window_size"), std::string::npos) << error.hint;
        }
        EXPECT_TRUE(p.desk.launches.empty());
    }
    Preparing p;
    // One missing permission is enough to stop the preparation, even with accessibility granted.
    p.permissions.screenRecording = false;
    try {
        p.prepare(R"({"app_path":"app"})");
        ADD_FAILURE();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "permission_missing");
    }
    // The user is asked once, and the call still fails without launching the app.
    EXPECT_EQ(p.permissions.requests, 1);
    EXPECT_TRUE(p.desk.launches.empty());
}

TEST(MacPreparation, TheBundleIdComesFromTheRunningAppFirst) {
    Preparing p;
    // The app reports a different id from the one requested, and the reported one must end up in
    // the target.
    p.desk.onLaunch = [](ScriptedApp& app) { app.reportedBundleId = "org.example.Real"; };
    EXPECT_EQ(p.prepare(R"({"bundle_id":"org.example.Asked"})")->target().bundleId, "org.example.Real");
    Preparing q;
    // With no id from the app or from the arguments, the target has none; nothing is derived from
    // the path.
    EXPECT_EQ(q.prepare(R"({"app_path":"app"})")->target().bundleId, std::nullopt);
}

}  // namespace
}  // namespace clipmoor
