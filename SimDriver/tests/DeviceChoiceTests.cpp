// Choosing the device type and the iOS runtime from what the fake Xcode lists.

#include <gtest/gtest.h>

#include "FakeTools.h"
#include "SimDriver/Simctl.h"

namespace clipmoor {
namespace {

using testing::FakeTools;
using testing::standardScenario;

// Returns a copy of the ToolError thrown by the work. If none comes, it records a failure and
// returns an empty error, so the caller's checks still run.
ToolError errorOfDeviceChoice(const std::function<void()>& work) {
    try {
        work();
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a ToolError";
    return ToolError();
}

TEST(DeviceType, MatchesTheWholeNameIgnoringCase) {
    FakeTools fake(standardScenario());
    Simctl simctl(fake.context());
    EXPECT_EQ(simctl.deviceType("iphone 17 pro"),
              (Simctl::DeviceType{"com.apple.CoreSimulator.SimDeviceType.iPhone-17-Pro", "iPhone 17 Pro"}));
    // The trailing space alone makes the name unknown: case is ignored, but the text is not
    // trimmed.
    ToolError error = errorOfDeviceChoice([&] { simctl.deviceType("iPhone 17 Pro "); });
    EXPECT_EQ(error.code, "device_type_missing");
    // The failing call also lists once, so its suggestions come from the listing it had already
    // searched.
    EXPECT_EQ(fake.commands("xcrun").size(), 2u);  // one listing per call
}

// All six iPhone names are one character longer than the request, so they tie and the later listed
// come first. That leaves out iPhone 11, listed first, as the sixth. Apple TV is not offered.
TEST(DeviceType, OffersAtMostFiveClosestNamesLaterListedFirstOnTies) {
    auto scenario = testing::with(standardScenario(), "devicetypes", JSONValue::parse(R"([
        {"identifier": "a", "name": "iPhone 11"}, {"identifier": "b", "name": "iPhone 12"},
        {"identifier": "c", "name": "iPhone 13"}, {"identifier": "d", "name": "iPhone 14"},
        {"identifier": "e", "name": "iPhone 15"}, {"identifier": "f", "name": "iPhone 16"},
        {"identifier": "g", "name": "Apple TV"}])"));
    FakeTools fake(scenario);
    ToolError error = errorOfDeviceChoice([&] { Simctl(fake.context()).deviceType("iPhone 1"); });
    EXPECT_EQ(
        error.hint,
        "Unknown device type \"iPhone 1\". Closest: iPhone 16, iPhone 15, iPhone 14, iPhone 13, iPhone 12");
    EXPECT_EQ(error.details,
              JSONValue::parse(
                  R"({"closest": ["iPhone 16", "iPhone 15", "iPhone 14", "iPhone 13", "iPhone 12"]})"));
    ASSERT_EQ(error.fix->size(), 1u);
    EXPECT_EQ((*error.fix)[0].tool, "prepare_ios");
    // The fix proposes the closest name, the first of the list, ready to be passed on.
    EXPECT_EQ((*error.fix)[0].arguments, JSONValue::parse(R"({"device": "iPhone 16"})"));
    EXPECT_EQ(error.retryable, true);
}

TEST(DeviceType, WithoutPhonesOrTabletsNothingIsOffered) {
    auto scenario = testing::with(standardScenario(), "devicetypes",
                                  JSONValue::parse(R"([{"identifier": "g", "name": "Apple TV"}])"));
    FakeTools fake(scenario);
    ToolError error = errorOfDeviceChoice([&] { Simctl(fake.context()).deviceType("iPhone"); });
    EXPECT_EQ(error.hint, "Unknown device type \"iPhone\". Closest: ");
    EXPECT_EQ(error.details, JSONValue::parse(R"({"closest": []})"));
    // The fix stays even when nothing is close; its device is then null rather than left out.
    EXPECT_EQ((*error.fix)[0].arguments, JSONValue::parse(R"({"device": null})"));
}

TEST(Runtime, TheNewestAvailableIOSRuntimeByNumericVersion) {
    FakeTools fake(standardScenario());
    Simctl simctl(fake.context());
    // As text 18.2 would sort after 18.10; compared by number, 10 beats 2.
    EXPECT_EQ(simctl.chooseRuntime(std::nullopt).version, "18.10");
    // The prefix 18.1 fits 18.10 but not 18.2, so asking for 18.1 is met by 18.10.
    EXPECT_EQ(simctl.chooseRuntime("18.1").version, "18.10");  // a plain text prefix
    EXPECT_EQ(simctl.chooseRuntime("17").version, "17.5");
    EXPECT_EQ(simctl.chooseRuntime("").version, "18.10");
    // Unavailable and non-iOS runtimes never count, whatever their version or platform.
    EXPECT_EQ(errorOfDeviceChoice([&] { simctl.chooseRuntime("19"); }).code, "runtime_missing");
    // The runtime with version 99.0 claims the platform iOS but has a watchOS identifier, and the
    // identifier decides.
    EXPECT_EQ(errorOfDeviceChoice([&] { simctl.chooseRuntime("99"); }).code, "runtime_missing");
}

TEST(Runtime, AMissingVersionNamesTheInstalledOnesInListedOrder) {
    FakeTools fake(standardScenario());
    ToolError error = errorOfDeviceChoice([&] { Simctl(fake.context()).chooseRuntime("16"); });
    // The versions stand as listed, not sorted, and without the unavailable 19.0 and the watchOS
    // runtime.
    EXPECT_EQ(error.hint, "No iOS 16 simulator runtime is installed (installed: 18.2, 18.10, 17.5).");
    EXPECT_EQ(error.details, JSONValue::parse(R"({"installed": ["18.2", "18.10", "17.5"]})"));
    ASSERT_EQ(error.fix->size(), 2u);
    EXPECT_EQ((*error.fix)[0].tool, "prepare_ios");
    EXPECT_EQ((*error.fix)[0].arguments, std::nullopt);
    EXPECT_EQ((*error.fix)[1].text, "Or download iOS 16 (several GB).");
    EXPECT_EQ((*error.fix)[1].command, "xcodebuild -downloadPlatform iOS -buildVersion 16");
    EXPECT_EQ(fake.commands("xcrun").size(), 2u);  // a failing choice lists twice
}

// The wanted version would become part of the download command in the fixes. For text that is not
// a plain version that fix is left out, and one entry remains where the test above has two.
TEST(Runtime, AVersionThatIsNotPlainNeverReachesACommand) {
    FakeTools fake(standardScenario());
    ToolError error = errorOfDeviceChoice([&] { Simctl(fake.context()).chooseRuntime("18; rm -rf ~"); });
    EXPECT_EQ(error.code, "runtime_missing");
    ASSERT_EQ(error.fix->size(), 1u);
    EXPECT_EQ((*error.fix)[0].tool, "prepare_ios");
}

TEST(Runtime, NoIOSRuntimeAtAll) {
    auto scenario = testing::with(standardScenario(), "runtimes", JSONValue::parse(R"([
        {"identifier": "com.apple.CoreSimulator.SimRuntime.iOS-18-2", "version": "18.2", "isAvailable": false}])"));
    FakeTools fake(scenario);
    // The one listed runtime is unavailable, so nothing counts as installed. The answer is the
    // same with and without a wanted version, and it offers neither a fix nor a retry.
    for (std::optional<std::string> os : {std::optional<std::string>("18"), std::optional<std::string>()}) {
        ToolError error = errorOfDeviceChoice([&] { Simctl(fake.context()).chooseRuntime(os); });
        EXPECT_EQ(error.hint, "No iOS Simulator runtime is installed (a fresh Xcode ships without one).");
        EXPECT_EQ(error.details, JSONValue::parse(R"({"installed": []})"));
        EXPECT_FALSE(error.fix.has_value());
        EXPECT_FALSE(error.retryable.has_value());
    }
}

// Parts compare as numbers from left to right: 9 is below 10, and 02 equals 2. When all shared
// parts are equal, the extra 1 in 18.2.1 makes it the greater.
TEST(Runtime, NumericVersionOrder) {
    EXPECT_LT(Simctl::compareVersions("18.9", "18.10"), 0);
    EXPECT_LT(Simctl::compareVersions("9.3", "17.0"), 0);
    EXPECT_EQ(Simctl::compareVersions("18.02", "18.2"), 0);
    EXPECT_GT(Simctl::compareVersions("18.2.1", "18.2"), 0);
}

}  // namespace
}  // namespace clipmoor
