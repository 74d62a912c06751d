#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoCore/doctor/DoctorReport.h"
#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DoctorTestSupport.h"

namespace clipmoor {
namespace {

using Status = DoctorCheck::Status;
using namespace doctortest;

struct SimulatorCase {
    std::string name;
    std::optional<Answer> runtimes;
    std::optional<Answer> deviceTypes;
    std::string defaultDeviceType;
    std::vector<DoctorCheck> rows;
};

DoctorCheck ok(std::string id, std::string title, std::string detail) {
    return DoctorCheck{std::move(id), std::move(title), Status::ok, std::move(detail), std::nullopt};
}

DoctorCheck runtimeMissing(std::string hint, std::vector<JSONValue> unavailable) {
    return DoctorCheck::failing(
        "ios_runtime", "iOS Simulator runtime",
        ToolError("runtime_missing", std::move(hint),
                  JSONValue::object({{"unavailable", JSONValue(JSONValue::Array(std::move(unavailable)))}})),
        false);
}

DoctorCheck deviceMissing(const std::string& device, const std::string& listed,
                          std::vector<JSONValue> closest) {
    return DoctorCheck::failing(
        "device_type", "Default device",
        ToolError("device_type_missing",
                  "This Xcode has no \"" + device +
                      "\" simulator; pass `device` to prepare_ios (closest: " + listed + ").",
                  JSONValue::object({{"closest", JSONValue(JSONValue::Array(closest))}})),
        true);
}

// Catches each outcome of the simulator rows from a table of fake simctl answers: unavailable or
// non-iOS runtimes counted, versions in text order, non-JSON output taken as a command failure,
// a hang reported as anything but a stuck service, and a missing default device that fails.
TEST(SimulatorChecksTests, RowsFollowTheFakeSimctl) {
    const DoctorCheck installed = ok("ios_runtime", "iOS Simulator runtime", "iOS 18.6, 26.0 installed.");
    const std::string devices = "simctl list devicetypes -j";
    std::vector<SimulatorCase> cases{
        {"runtimes and the default device",
         Answer::fixture("simctl/runtimes.json"),
         Answer::fixture("simctl/devicetypes.json"),
         "iPhone 17 Pro",
         {installed, ok("device_type", "Default device", "iPhone 17 Pro available.")}},
        {"the default in another letter case",
         Answer::fixture("simctl/runtimes.json"),
         Answer::printing(R"({"devicetypes":[{"name":"iphone 17 pro"}]})"),
         "iPhone 17 Pro",
         {installed, ok("device_type", "Default device", "iPhone 17 Pro available.")}},
        {"no such default device: a warning with the closest iPhones",
         Answer::fixture("simctl/runtimes.json"),
         Answer::fixture("simctl/devicetypes.json"),
         "iPhone 99 Pro",
         {installed,
          deviceMissing("iPhone 99 Pro", "iPhone 16 Pro, iPhone 17 Pro, iPhone Air, iPhone 16, iPhone 17",
                        {"iPhone 16 Pro", "iPhone 17 Pro", "iPhone Air", "iPhone 16", "iPhone 17"})}},
        {"device types not JSON",
         Answer::fixture("simctl/runtimes.json"),
         Answer::printing("== Device Types ==\niPhone 17 Pro\n"),
         "iPhone 17 Pro",
         {installed, deviceMissing("iPhone 17 Pro", "", {})}},
        {"device type listing fails",
         Answer::fixture("simctl/runtimes.json"),
         Answer::failing(1, "An error was encountered processing the command"),
         "iPhone 17 Pro",
         {installed}},
        {"only unavailable iOS runtimes",
         Answer::fixture("simctl/runtimes-unavailable.json"),
         std::nullopt,
         "iPhone 17 Pro",
         {runtimeMissing(
             "No usable iOS Simulator runtime is installed (iOS 18.6: The iOS 18.6 simulator runtime is "
             "not supported on this version of Xcode.; iOS 26.1: unavailable).",
             {"iOS 18.6: The iOS 18.6 simulator runtime is not supported on this version of Xcode.",
              "iOS 26.1: unavailable"})}},
        {"empty runtime list",
         Answer::printing(R"({"runtimes":[]})"),
         std::nullopt,
         "iPhone 17 Pro",
         {runtimeMissing("No usable iOS Simulator runtime is installed.", {})}},
        {"runtime output not JSON",
         Answer::printing("== Runtimes ==\niOS 26.0 (26.0 - 23A343)\n"),
         std::nullopt,
         "iPhone 17 Pro",
         {runtimeMissing("No usable iOS Simulator runtime is installed.", {})}},
        {"simctl fails with a CoreSimulator message",
         Answer::failing(1,
                         "CoreSimulator is out of date. Current version (1010.1) is older than build version "
                         "(1051.9).\n"),
         std::nullopt,
         "iPhone 17 Pro",
         {DoctorCheck::failing(
             "simulator", "iOS Simulator",
             ToolError("coresimulator_stale",
                       "simctl failed: CoreSimulator is out of date. Current version (1010.1) is "
                       "older than build version (1051.9)."),
             false)}},
        {"simctl fails otherwise",
         Answer::failing(64, "usage: simctl list", "partial"),
         std::nullopt,
         "iPhone 17 Pro",
         {DoctorCheck::failing("simulator", "iOS Simulator",
                               ToolError("command_failed", "simctl failed: usage: simctl listpartial"),
                               false)}},
        {"simctl hangs",
         Answer::hanging(),
         std::nullopt,
         "iPhone 17 Pro",
         {DoctorCheck::failing("simulator", "iOS Simulator",
                               ToolError("coresimulator_stale",
                                         "xcrun simctl did not answer within 45 s: the "
                                         "CoreSimulator service is stuck."),
                               false)}},
    };
    for (const SimulatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        scenario.runtimes = c.runtimes;
        scenario.deviceTypes = c.deviceTypes;
        FakeToolchain toolchain(scenario);
        EnvironmentChecks checks = checksWith(toolchain, {});
        checks.defaultDeviceType = c.defaultDeviceType;
        EXPECT_EQ(checks.simulatorChecks(), c.rows);
        std::vector<std::string> expectedCalls{"xcrun simctl list runtimes -j"};
        if (c.rows.front().id == "ios_runtime" && c.rows.front().status == Status::ok) {
            expectedCalls.push_back("xcrun " + devices);
        }
        EXPECT_EQ(toolchain.calls(), expectedCalls);
    }
}

// Catches a missing default device that makes the report fail.
TEST(SimulatorChecksTests, MissingDefaultDeviceKeepsTheReportOk) {
    FakeToolchain toolchain({std::nullopt, std::nullopt, std::nullopt,
                             Answer::fixture("simctl/runtimes.json"),
                             Answer::fixture("simctl/devicetypes.json")});
    EnvironmentChecks checks = checksWith(toolchain, {});
    checks.defaultDeviceType = "iPhone 3G";
    DoctorReport report{checks.simulatorChecks()};
    EXPECT_EQ(report.checks.back().status, Status::warn);
    EXPECT_EQ(*report.json().get("ok"), JSONValue(true));
    EXPECT_EQ(report.checks.back().error->details->get("closest")->asArray()->size(), 5u);
}

}  // namespace
}  // namespace clipmoor
