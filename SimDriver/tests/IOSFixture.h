/*
 * Builds a self-contained iOS world for a test: scenario, temporary folder, defaults and an app
 * bundle are set up in the constructor, and driver() joins them into an IOSDriver for TAKE-1.
 * Tests steer the fakes by replacing the scenario, then read back what happened from the logged
 * commands and broker requests. The clock and runner are shared with the driver through
 * services(), so a test that wants another clock must assign it first.
 */
#pragma once
// An iOS app, its take simulator and the fake toolchain, for the driver's and the preparation's tests:
// AXe is the fake (through the AXePath default), the broker keeps its folder in a private TMPDIR,
// and every wait runs on a clock that moves only when slept on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "BundleFixtures.h"
#include "FakeTools.h"
#include "Identity/UserDefaults.h"
#include "SimDriver/IOSDriver.h"

namespace clipmoor::testing {

// A screen of the app: a titled application with one button, or the home screen.
inline JSONValue appScreen(const std::string& label = "Demo", bool keyboard = false) {
    // The array is left open so that the keyboard can be appended; the closing bracket is added at
    // the end. The label goes into the text unescaped, so it must not contain quotes or
    // backslashes.
    std::string children =
        R"([{"type": "Button", "AXLabel": "Go", "frame": {"x": 20, "y": 100, "width": 80, "height": 44}},
        {"type": "Heading", "AXLabel": "Welcome", "frame": {"x": 20, "y": 40, "width": 200, "height": 30}})";
    // The keyboard fills the bottom of the screen: 560 + 314 = 874.
    if (keyboard)
        children +=
            R"(, {"type": "Keyboard", "AXUniqueId": "inputView", "frame": {"x": 0, "y": 560, "width": 402, "height": 314},
            "children": [{"type": "Key", "AXLabel": "q", "frame": {"x": 0, "y": 570, "width": 40, "height": 40}}]})";
    return JSONValue::parse(R"([{"type": "Application", "AXLabel": ")" + label +
                            R"(", "frame": {"x": 0, "y": 0, "width": 402, "height": 874}, "children": )" +
                            children + "]}]");
}

// Adds two simulators to the standard scenario, a golden one that is shut down and the booted
// TAKE-1, together with the screen that describe-ui reports.
inline JSONValue iosScenario(JSONValue screen = appScreen()) {
    JSONValue scenario = standardScenario();
    JSONValue devices = JSONValue::parse(R"({"com.apple.CoreSimulator.SimRuntime.iOS-18-10": [
        {"udid": "GOLD-1", "name": "clipmoor-golden-iphone-17-pro-ios-18-10", "state": "Shutdown",
         "deviceTypeIdentifier": "com.apple.CoreSimulator.SimDeviceType.iPhone-17-Pro", "isAvailable": true},
        {"udid": "TAKE-1", "name": "clipmoor-take-iphone-17-pro", "state": "Booted",
         "deviceTypeIdentifier": "com.apple.CoreSimulator.SimDeviceType.iPhone-17-Pro", "isAvailable": true}]})");
    return scenario.setting("devices", devices).setting("describe_ui", std::move(screen));
}

class IOSFixture : public ::testing::Test {
  protected:
    explicit IOSFixture(JSONValue scenario = iosScenario())
        : fake(scenario), tmp("simdriver-ios"), defaults(tmp / "defaults.json") {
        if (const char* old = std::getenv("TMPDIR"))
            previousTemporary = old;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);  // the fake broker keeps its folder there
        // Both this default and the bundle below must exist before a test calls driver(), which
        // looks up AXe and reads the Info.plist.
        defaults.set("AXePath", JSONValue(fake.axePath()));
        writeInfoPlist(appPath(), {{"CFBundleIdentifier", "com.example.demo"},
                                   {"CFBundleName", "Demo"},
                                   {"MinimumOSVersion", "17.0"}});
    }
    ~IOSFixture() override {
        if (previousTemporary)
            ::setenv("TMPDIR", previousTemporary->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    std::filesystem::path appPath() const { return tmp / "apps/Demo.app"; }
    std::filesystem::path crashFolder() const { return tmp / "DiagnosticReports"; }

    // Hands out a pointer to the fixture's defaults, so a driver must not outlive the fixture. The
    // keep-alive of one hour keeps pings out of the request log unless a test shortens it.
    IOSDriverServices services() {
        IOSDriverServices services;
        services.context = fake.context(runner, clock);
        services.axe = AXeSource{&defaults, tmp / "Clipmoor.app", "app.clipmoor.Clipmoor"};
        services.crashReportsFolder = crashFolder().string();
        services.temporaryDirectory = tmp.path();
        services.keepAliveInterval = std::chrono::hours(1);
        return services;
    }

    std::unique_ptr<IOSDriver> driver(IOSDriverServices given, std::vector<std::string> privacy = {}) {
        // These values come back in the launch command: the locale as language arguments, "-demo"
        // at its end and MODE as SIMCTL_CHILD_MODE.
        FlowEnvironment environment;
        environment.locale = "en_US";
        environment.launchArgs = std::vector<std::string>{"-demo"};
        environment.env = std::map<std::string, std::string>{{"MODE", "film"}};
        return std::make_unique<IOSDriver>(
            FlowTarget{}, "Demo", SimulatorDevice{"TAKE-1", "clipmoor-take", "Booted", std::nullopt, ""},
            AppBundleInfo::read(appPath().string()), std::move(privacy), Size{402, 874}, environment,
            std::move(given));
    }
    std::unique_ptr<IOSDriver> driver() { return driver(services()); }

    // simctl's commands without the leading "simctl".
    std::vector<std::string> simctl() const {
        // Seven characters are "simctl" and the space, so each logged xcrun command is expected to
        // start with them; substr throws on a shorter line.
        std::vector<std::string> out;
        for (const std::string& line : fake.commands("xcrun"))
            out.push_back(line.substr(7));
        return out;
    }
    std::vector<std::string> brokerRequests() const {
        std::vector<std::string> lines;
        std::istringstream in(fake.file("broker-requests.log"));
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    // The driver asks for the screen once per poll, so tests use this count to tell how long it
    // waited.
    std::size_t describeCalls() const {
        std::size_t count = 0;
        for (const std::string& line : fake.commands("axe"))
            count += line.starts_with("describe-ui");
        return count;
    }

    // Members are built in this order, and the defaults file lies inside the temporary folder, so
    // tmp must come before defaults.
    FakeTools fake;
    TemporaryFolder tmp;
    UserDefaults defaults;
    std::optional<std::string> previousTemporary;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

// Returns the ToolError thrown by the work. Without one the test fails, yet it continues with a
// default error, so the caller's comparison still runs.
inline ToolError errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a ToolError";
    return ToolError();
}

}  // namespace clipmoor::testing
