#pragma once
// The fake developer toolchain of the driver's tests: one Python program installed as xcrun,
// xcodebuild, axe and ps in a temporary folder with its scenario, plus a runner that records every
// run (and can scale time-outs down); the clock is DemoCoreTesting's, moved when slept on.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "DemoCoreTesting/ManualClock.h"
#include "SimDriver/SimTools.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

// Runs through the real process runner; records each call with its nominal time-out, and passes
// the time-out on multiplied by `scale` and bounded by `cap` seconds.
class RecordingRunner final : public CommandRunner {
  public:
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        double timeout;
    };

    explicit RecordingRunner(double scale = 1, double cap = 1e9) : scale_(scale), cap_(cap) {}

    Shell::Result run(const std::string& executable, const std::vector<std::string>& arguments,
                      const ShellOptions& options) const override {
        return Shell::run(executable, arguments, record(executable, arguments, options));
    }
    Shell::Result runChecked(const std::string& executable, const std::vector<std::string>& arguments,
                             const ShellOptions& options) const override {
        return Shell::runChecked(executable, arguments, record(executable, arguments, options));
    }

    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_;
    }

  private:
    ShellOptions record(const std::string& executable, const std::vector<std::string>& arguments,
                        const ShellOptions& options) const {
        std::lock_guard<std::mutex> hold(mutex_);
        calls_.push_back({executable, arguments, options.timeout.count()});
        ShellOptions scaled = options;
        scaled.timeout = std::chrono::duration<double>(std::min(options.timeout.count() * scale_, cap_));
        scaled.killGrace = std::chrono::milliseconds(200);
        return scaled;
    }

    double scale_;
    double cap_;
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

// A manual clock whose sleeps also wait `share` of their length for real, for waits on a real
// child process.
inline std::shared_ptr<ManualClock> partlyRealClock(double share) {
    auto clock = std::make_shared<ManualClock>();
    clock->onSleep = [share](std::chrono::duration<double> length) {
        if (length.count() > 0)
            std::this_thread::sleep_for(length * share);
    };
    return clock;
}

class FakeTools {
  public:
    explicit FakeTools(const JSONValue& scenario) : folder_("simdriver-test") {
        const std::filesystem::path script =
            std::filesystem::path(CLIPMOOR_SOURCE_DIR) / "SimDriver/tests/fake/fake-tools.py";
        std::filesystem::copy_file(script, bin() / "fake-tools.py");
        for (const char* tool : {"xcrun", "xcodebuild", "axe", "ps"})
            std::filesystem::create_symlink("fake-tools.py", bin() / tool);
        setScenario(scenario);
    }

    const std::filesystem::path& bin() const { return folder_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return folder_ / relative;
    }
    std::string axePath() const { return (bin() / "axe").string(); }

    void setScenario(const JSONValue& scenario) const {
        std::ofstream(bin() / "scenario.json") << scenario.encode(true);
    }

    // One entry per run of a fake tool, in order.
    std::vector<JSONValue> log() const {
        std::vector<JSONValue> entries;
        std::ifstream in(bin() / "log.jsonl");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                entries.push_back(JSONValue::parse(line));
        return entries;
    }

    // The argv of every logged run of `tool`, each joined by single spaces.
    std::vector<std::string> commands(const std::string& tool) const {
        std::vector<std::string> out;
        for (const JSONValue& entry : log()) {
            if (entry.get("tool")->stringValue() != tool)
                continue;
            std::string line;
            for (const JSONValue& word : *entry.get("argv")->asArray()) {
                if (!line.empty())
                    line += " ";
                line += *word.asString();
            }
            out.push_back(line);
        }
        return out;
    }

    std::string file(const std::string& name) const {
        std::ifstream in(bin() / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    JSONValue state() const { return JSONValue::parse(file("state.json")); }

    SimContext context(std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>(),
                       std::shared_ptr<const Clock> clock = std::make_shared<ManualClock>()) const {
        return SimContext{std::move(runner), SimTools::in(bin()), std::move(clock)};
    }

  private:
    TemporaryFolder folder_;
};

// The machine most tests start from: three available iOS runtimes (listed out of order), one
// unavailable and one watchOS runtime, a few device types, and one simulator of the developer's own.
inline JSONValue standardScenario() {
    return JSONValue::parse(R"json({
      "runtimes": [
        {"identifier": "com.apple.CoreSimulator.SimRuntime.iOS-18-2", "version": "18.2", "isAvailable": true,
         "platform": "iOS", "buildversion": "22C150", "bundlePath": "/Library/Developer/CoreSimulator/x"},
        {"identifier": "com.apple.CoreSimulator.SimRuntime.iOS-18-10", "version": "18.10", "isAvailable": true,
         "platform": "iOS", "buildversion": "22X1"},
        {"identifier": "com.apple.CoreSimulator.SimRuntime.iOS-17-5", "version": "17.5", "isAvailable": true},
        {"identifier": "com.apple.CoreSimulator.SimRuntime.iOS-19-0", "version": "19.0", "isAvailable": false,
         "availabilityError": "runtime bundle is missing"},
        {"identifier": "com.apple.CoreSimulator.SimRuntime.watchOS-11-2", "version": "99.0", "isAvailable": true,
         "platform": "iOS"}
      ],
      "devicetypes": [
        {"identifier": "com.apple.CoreSimulator.SimDeviceType.iPhone-15", "name": "iPhone 15",
         "productFamily": "iPhone", "minRuntimeVersion": 1114112},
        {"identifier": "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro", "name": "iPhone 16 Pro",
         "productFamily": "iPhone"},
        {"identifier": "com.apple.CoreSimulator.SimDeviceType.iPhone-17-Pro", "name": "iPhone 17 Pro"},
        {"identifier": "com.apple.CoreSimulator.SimDeviceType.iPad-Air-11-inch-M2", "name": "iPad Air 11-inch (M2)"},
        {"identifier": "com.apple.CoreSimulator.SimDeviceType.Apple-Watch-Series-10-46mm",
         "name": "Apple Watch Series 10 (46mm)"}
      ],
      "devices": {
        "com.apple.CoreSimulator.SimRuntime.iOS-18-10": [
          {"udid": "DEV-OWN-1", "name": "iPhone 16 Pro", "state": "Booted",
           "deviceTypeIdentifier": "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro", "isAvailable": true}
        ]
      },
      "cpu": [0.0]
    })json");
}

// A scenario with one more top-level key set.
inline JSONValue with(JSONValue scenario, const std::string& key, JSONValue value) {
    return scenario.setting(key, std::move(value));
}

}  // namespace clipmoor::testing
