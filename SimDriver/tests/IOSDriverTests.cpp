// The iOS driver against the fake simctl and AXe: relaunching, coming to the front, crashes, input,
// keys, the broker's keep-alive and closing.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "IOSFixture.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::appScreen;
using testing::errorOf;
using testing::iosScenario;

// Runs the driver against the fake tools. Tests that need real touches replace the clock before
// they call driver() or services(), because the services take the clock pointer at that moment.
class IOSDriverTest : public testing::IOSFixture {
  protected:
    IOSDriverTest() = default;
    explicit IOSDriverTest(JSONValue scenario) : IOSFixture(std::move(scenario)) {}
};

TEST_F(IOSDriverTest, AFreshRelaunchReinstallsGrantsAndLaunchesInTheLocale) {
    auto ios = driver(services(), {"photos", "camera"});
    ios->setLocale(std::nullopt);  // keeps en_US
    ios->relaunch(true);
    const std::string app = appPath().string();
    // The order matters: uninstalling first drops the old app's data, and the grants come after
    // the install and before the launch, so that the app starts with them. The language is the
    // part of the locale before the underscore: en_US gives (en).
    EXPECT_EQ(simctl(), (std::vector<std::string>{
                            "terminate TAKE-1 com.example.demo",  // fails: nothing runs, and is ignored
                            "uninstall TAKE-1 com.example.demo",
                            "install TAKE-1 " + app,
                            "privacy TAKE-1 grant photos com.example.demo",
                            "privacy TAKE-1 grant camera com.example.demo",
                            "launch --terminate-running-process TAKE-1 com.example.demo -AppleLanguages (en) "
                            "-AppleLocale en_US -demo",
                        }));
    // simctl passes variables that start with SIMCTL_CHILD_ to the launched app without that
    // prefix, so the app sees MODE=film. The loop reads the second argument of each logged
    // command, so each must have at least two.
    for (const JSONValue& entry : fake.log())
        if ((*entry.get("argv")->asArray())[1].stringValue() == "launch") {
            EXPECT_EQ(entry.get("env")->get("SIMCTL_CHILD_MODE")->stringValue(), "film");
        }
    EXPECT_EQ(describeCalls(), 1u);  // in front at the first poll

    ios->setLocale("de_DE");
    EXPECT_EQ(ios->environment().locale, "de_DE");
    // The log keeps growing over the test, so the commands of the second relaunch are those after
    // this count.
    const std::size_t before = simctl().size();
    // A relaunch that is not fresh keeps the installed app and its grants. It only ends the app
    // and starts it again, and this is when the new locale takes effect.
    ios->relaunch(false);
    const auto after = simctl();
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before), after.end()),
              (std::vector<std::string>{
                  "terminate TAKE-1 com.example.demo",
                  "launch --terminate-running-process TAKE-1 com.example.demo -AppleLanguages "
                  "(de) -AppleLocale de_DE -demo"}));
}

TEST_F(IOSDriverTest, AFreshRelaunchWithoutPrivacyGrantsNothingAndAFailedInstallEndsIt) {
    auto ios = driver();
    ios->relaunch(true);
    for (const std::string& command : simctl())
        EXPECT_FALSE(command.starts_with("privacy")) << command;

    // The driver read its bundle information when it was created, so removing the file now affects
    // only the install. Unlike a failed terminate, a failed install ends the relaunch.
    fs::remove(appPath() / "Info.plist");
    EXPECT_EQ(errorOf([&] { ios->relaunch(true); }).code, "command_failed");
}

TEST(IOSDriverFront, TheHomeScreenOrAnEmptyAppIsNotInFront) {
    const Size screen{402, 874};
    // Encodes the JSON and reads it back as AXe output would be read. The result is dereferenced
    // unchecked, so these snapshots must parse.
    const auto nodes = [](const JSONValue& json) { return *AXNode::readSnapshot(json.encode(false)); };
    EXPECT_TRUE(IOSDriver::showsApp(nodes(appScreen("Demo")), screen));
    // The first three differ from the accepted screen only in the application's label. The others
    // are an application with a button but no label, a labelled one without children, and an empty
    // snapshot.
    for (const JSONValue& json :
         {appScreen("SpringBoard"), appScreen("Home Screen"), appScreen("Home"),
          JSONValue::parse(R"([{"type": "Application", "frame": {"x": 0, "y": 0, "width": 402, "height": 874},
              "children": [{"type": "Button", "AXLabel": "Go", "frame": {"x": 20, "y": 100, "width": 80, "height": 44}}]}])"),
          JSONValue::parse(
              R"([{"type": "Application", "AXLabel": "Demo", "frame": {"x": 0, "y": 0, "width": 402,
              "height": 874}, "children": []}])"),
          JSONValue::parse("[]")})
        EXPECT_FALSE(IOSDriver::showsApp(nodes(json), screen)) << json.encode(false);
}

TEST_F(IOSDriverTest, AnAppThatNeverComesToTheFrontFailsAfterSixtyPolls) {
    fake.setScenario(iosScenario(appScreen("SpringBoard")));
    auto ios = driver();
    const ToolError error = errorOf([&] { ios->relaunch(false); });
    EXPECT_EQ(error.code, "launch_failed");
    EXPECT_EQ(error.hint, "Demo did not come to the front within ~60 s (no crash report found).");
    EXPECT_EQ(error.cause, "The app may wait on something before showing UI (network, a launch argument).");
    // One snapshot is taken for each poll, so the number of describe-ui calls is the number of
    // polls.
    EXPECT_EQ(describeCalls(), static_cast<std::size_t>(IOSDriver::frontPolls));
    // The manual clock starts at 1000 and moves only when slept on, so the end time shows one
    // sleep of 0.3 s for each poll, the last included. The tolerance absorbs rounding in the sum.
    EXPECT_NEAR(clock->monotonicSeconds(), 1000 + 0.3 * IOSDriver::frontPolls, 1e-6);
}

TEST_F(IOSDriverTest, ACrashAfterTheLaunchIsFoundAtTheFifthPoll) {
    // The fake gets the same folder that the services name for crash reports, and the process name
    // matches the app, so the driver can find the report.
    fake.setScenario(iosScenario(appScreen("SpringBoard"))
                         .setting("crash", JSONValue::object({{"folder", JSONValue(crashFolder().string())},
                                                              {"process", JSONValue("Demo")}})));
    auto ios = driver();
    const ToolError error = errorOf([&] { ios->relaunch(false); });
    EXPECT_EQ(error.code, "app_crashed");
    EXPECT_NE(error.hint.find("Demo crashed"), std::string::npos) << error.hint;
    // The crash ends the wait after five snapshots instead of letting it run to frontPolls.
    EXPECT_EQ(describeCalls(), 5u);
}

TEST_F(IOSDriverTest, AFailedLaunchWithACrashReportIsACrash) {
    // Here the launch command itself fails and a report exists as well. The report decides the
    // error code, since it says more than the failed command.
    fake.setScenario(
        iosScenario().setting("crash", JSONValue::object({{"folder", JSONValue(crashFolder().string())},
                                                          {"process", JSONValue("Demo")},
                                                          {"launch_fails", JSONValue(true)}})));
    auto ios = driver();
    EXPECT_EQ(errorOf([&] { ios->relaunch(false); }).code, "app_crashed");
    // After a failed launch there is nothing to wait for, so the screen is not looked at.
    EXPECT_EQ(describeCalls(), 0u);

    fs::remove_all(crashFolder());  // an old report does not count either: only the launch's own error
    // The fault makes any command that matches these words exit with 1. With no report left to
    // find, the code falls back to launch_failed.
    fake.setScenario(iosScenario().setting(
        "faults",
        JSONValue::parse(R"([{"match": ["xcrun", "simctl", "launch"], "exit": 1, "stderr": "no way"}])")));
    EXPECT_EQ(errorOf([&] { ios->relaunch(false); }).code, "launch_failed");
}

TEST(IOSDriverScroll, TheFingerMovesAgainstTheDirection) {
    struct Case {
        const char* direction;
        std::optional<Rect> area;
        double amount;
        Point from, to;
    };
    const Size screen{402, 874};
    const Rect list{0, 100, 200, 400};  // centre (100, 300)
    // The finger travels amount times the height or width, half on each side of the centre.
    // Without an area the centre lies at 55% of the height: 874 * 0.55 = 480.7, and half of 437 is
    // 218.5, so "down" runs from 699.2 to 262.2. In the list, 0.8 of 400 is 320, so it runs from
    // 460 to 140.
    const std::vector<Case> cases = {
        {"down", std::nullopt, 0.5, {201, 699.2}, {201, 262.2}},
        {"up", std::nullopt, 0.5, {201, 262.2}, {201, 699.2}},
        {"right", std::nullopt, 0.5, {301.5, 480.7}, {100.5, 480.7}},
        {"left", std::nullopt, 0.5, {100.5, 480.7}, {301.5, 480.7}},
        {"down", list, 0.8, {100, 460}, {100, 140}},
        {"right", list, 0.1, {110, 300}, {90, 300}},
    };
    for (const Case& c : cases) {
        const auto [from, to] = IOSDriver::scrollPoints(c.direction, c.area, c.amount, screen);
        EXPECT_NEAR(from.x, c.from.x, 1e-9) << c.direction;
        EXPECT_NEAR(from.y, c.from.y, 1e-9) << c.direction;
        EXPECT_NEAR(to.x, c.to.x, 1e-9) << c.direction;
        EXPECT_NEAR(to.y, c.to.y, 1e-9) << c.direction;
    }
}

TEST_F(IOSDriverTest, InputGoesThroughTheBrokerAndAXe) {
    clock = testing::partlyRealClock(0.2);  // the broker starts in real time
    auto ios = driver();
    // Taken before the first input, so the times can be checked to rise from here through the tap,
    // the scroll and the typing.
    const std::uint64_t before = clock->stamp();
    const TapOutcome tap = ios->tap(std::nullopt, {20, 30});
    EXPECT_EQ(tap.method, "touch");
    EXPECT_GE(tap.time, before);
    const Gesture gesture = ios->scroll("down", std::nullopt, 0.5, {402, 874});
    EXPECT_NEAR(gesture.from.y, 699.2, 1e-9);
    EXPECT_GE(gesture.time, tap.time);
    const auto requests = brokerRequests();
    // The tap and the scroll are one request each. The fixture's keep-alive interval of an hour
    // keeps pings out of the count.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("\"x\":20"), std::string::npos) << requests[0];

    const std::uint64_t typed = ios->type("hi");
    EXPECT_GE(typed, gesture.time);
    // False tells the caller that the value was not set directly on the element.
    EXPECT_FALSE(ios->setValue("x", UIElement{}));
    ios->press("home");
    ios->press("escape");
    // A key name the driver does not know is refused as a bad request.
    EXPECT_EQ(errorOf([&] { ios->press("volume_up"); }).code, "bad_request");
    const auto axe = fake.commands("axe");
    // Home goes out as a button held for 0.20 s and escape as a key code, both through AXe
    // commands and not through the broker.
    EXPECT_TRUE(std::find(axe.begin(), axe.end(), "button home --duration 0.20 --udid TAKE-1") != axe.end());
    EXPECT_TRUE(std::find(axe.begin(), axe.end(), "key 41 --udid TAKE-1") != axe.end());
    EXPECT_EQ(fake.file("screen.txt"), "home\ntouches 2\nhi\n");  // what the fake films

    // Snapshots can show the fake's screen too.
    fake.setScenario(iosScenario(JSONValue::parse(R"([{"type": "Application", "AXLabel": "Demo",
        "frame": {"x": 0, "y": 0, "width": 402, "height": 874}, "children": [{"type": "TextField", "AXLabel": "Name",
        "AXValue": "$TYPED", "frame": {"x": 0, "y": 100, "width": 402, "height": 40}},
        {"type": "StaticText", "AXLabel": "Touched $TOUCHES times", "frame": {"x": 0, "y": 200, "width": 402,
        "height": 40}}]}])")));
    const ScreenState screen = ios->snapshot(std::nullopt);
    // The application node is not an element itself; only its two children are. Their texts carry
    // the typed "hi" and the two touches from above, filled in for the placeholders.
    ASSERT_EQ(screen.elements.size(), 2u);
    EXPECT_EQ(screen.elements[0].value, "hi");
    EXPECT_EQ(screen.elements[1].label, "Touched 2 times");
}

TEST_F(IOSDriverTest, DismissingTheKeyboardSwipesAndTapsOnlyWhileItStays) {
    clock = testing::partlyRealClock(0.2);  // the broker starts in real time
    auto ios = driver();
    ios->press("dismiss_keyboard");  // "return" hid it
    EXPECT_TRUE(brokerRequests().empty());

    // The scenario is fixed, so the keyboard stays whatever the driver does, and it has to go
    // through both of its fallbacks.
    fake.setScenario(iosScenario(appScreen("Demo", true)));
    ios->press("dismiss_keyboard");
    const auto requests = brokerRequests();
    ASSERT_EQ(requests.size(), 2u);  // the downward drag, then a tap on the heading
    // 201 is the middle of the 402-point width. The tap lands on the centre of the heading: 20 +
    // 200 / 2 = 120 and 40 + 30 / 2 = 55.
    EXPECT_NE(requests[0].find("\"x\":201"), std::string::npos) << requests[0];
    EXPECT_NE(requests[1].find("\"x\":120,\"y\":55"), std::string::npos) << requests[1];
}

TEST_F(IOSDriverTest, StillsAndRecordersAreTheClones) {
    auto ios = driver();
    const std::vector<std::uint8_t> png = ios->screenshot();
    ASSERT_GT(png.size(), 8u);
    // These are the eight signature bytes that open every PNG file; the size check above keeps the
    // iterator range valid.
    EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
    auto recorder = std::dynamic_pointer_cast<SimulatorRecorder>(ios->makeRecorder());
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->udid(), "TAKE-1");
    // Both recorders are alive during the comparison, so different pointers prove two objects, not
    // one address used twice.
    EXPECT_NE(ios->makeRecorder(), ios->makeRecorder());
    EXPECT_TRUE(ios->notes().empty());
    EXPECT_EQ(ios->kind(), TargetKind::ios);
    EXPECT_EQ(ios->stableInterval().count(), 0.4);
    EXPECT_EQ(ios->reactionDelay().count(), 0.25);
}

TEST_F(IOSDriverTest, TheKeepAlivePingsUntilTheDriverCloses) {
    clock = testing::partlyRealClock(0.2);  // the broker starts in real time
    auto given = services();
    given.keepAliveInterval = std::chrono::milliseconds(50);
    auto ios = driver(given);
    // The pings come from the driver's own activity while the test only watches, so the wait is
    // measured in real time. The 20 s are an upper limit; the check after the loop reports a miss.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (brokerRequests().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(brokerRequests().size(), 2u);
    // A ping is a request with no primitives, so it reaches the broker without touching the
    // screen.
    EXPECT_EQ(brokerRequests().front(), R"({"primitives":[]})");
    ios->close();
    const std::size_t pings = brokerRequests().size();
    // Six intervals of 50 ms fit into this pause, so an unchanged count shows that the pings ended
    // with close().
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(brokerRequests().size(), pings);
    EXPECT_EQ(simctl().back(), "terminate TAKE-1 com.example.demo");
    ios->close();  // once only
    EXPECT_EQ(simctl().back(), "terminate TAKE-1 com.example.demo");
}

TEST_F(IOSDriverTest, WithoutAXeNothingStarts) {
    // The path is replaced before the driver is created, so the error comes from its construction,
    // before any tool has run.
    defaults.set("AXePath", JSONValue((tmp / "missing-axe").string()));
    EXPECT_EQ(errorOf([&] { driver(); }).code, "axe_missing");
    EXPECT_TRUE(fake.log().empty());
}

}  // namespace
}  // namespace clipmoor
