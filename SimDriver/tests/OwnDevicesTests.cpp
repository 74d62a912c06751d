// The app's own simulators: names, the CPU settle test, and reuse of a running take device.

#include <gtest/gtest.h>

#include "FakeTools.h"
#include "SimDriver/OwnDevices.h"

namespace clipmoor {
namespace {

using testing::FakeTools;
using testing::ManualClock;
using testing::standardScenario;

// Checks how OwnDevices names, settles, reuses and deletes the simulators that carry its prefix.
// The load and settle tests use a fixed process listing and a manual clock; the others run against
// a fake toolchain and compare the exact simctl commands, order included. This helper turns an
// expected ToolError into a value, and fails the test if none is thrown.
ToolError errorOfOwnDevices(const std::function<void()>& work) {
    try {
        work();
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a ToolError";
    return ToolError();
}

// Answers every process listing with the same text, in process.
class ListingRunner final : public CommandRunner {
  public:
    explicit ListingRunner(std::string listing) : listing_(std::move(listing)) {}
    Shell::Result run(const std::string&, const std::vector<std::string>&,
                      const ShellOptions&) const override {
        // The counter shows how often the load was sampled. It is mutable because `run` is const.
        ++runs;
        return Shell::Result{0, listing_, ""};
    }
    // Goes through `run`, so a checked call is counted once as well.
    Shell::Result runChecked(const std::string& e, const std::vector<std::string>& a,
                             const ShellOptions& o) const override {
        return run(e, a, o);
    }
    mutable int runs = 0;

  private:
    std::string listing_;
};

// The columns are process, parent, CPU share and command. Each launchd_sim line names its
// simulator in the path, and the daemons below it are tied to it by their parent number only.
const char* listing = R"(    1     0   0.0 /sbin/launchd
  500     1   1.0 launchd_sim /Devices/OTHER/data/var/run/launchd_bootstrap.plist
  600     1   0.4 launchd_sim /Devices/U-1/data/var/run/launchd_bootstrap.plist
  601   600  45.0 /Library/SpringBoard
  602   600  40.1 /Library/backboardd
  603   601  99.0 /Library/grandchild
  604   600   n/a /Library/odd
  605   500  70.0 /Library/other-simulator
)";

TEST(OwnDevicesLoad, SumsTheDirectChildrenOfTheSimulatorsLaunchd) {
    // The launchd of U-1 is process 600, and its children give 45.0 + 40.1 = 85.1. The grandchild
    // 603 has parent 601 and is not counted, "n/a" adds nothing, and 605 belongs to process 500.
    EXPECT_NEAR(OwnDevices::cpuLoad(listing, "U-1"), 85.1, 1e-9);
    EXPECT_NEAR(OwnDevices::cpuLoad(listing, "OTHER"), 70.0, 1e-9);
    // A simulator that is not in the listing has a load of 0, the same as an idle one.
    EXPECT_EQ(OwnDevices::cpuLoad(listing, "ABSENT"), 0);
    EXPECT_EQ(OwnDevices::cpuLoad("", "U-1"), 0);
    EXPECT_EQ(OwnDevices::cpuLoad("600 1 launchd_sim\n601 600 5.0 x\n", "U-1"),
              0);  // a daemon line needs four fields
}

TEST(OwnDevicesSettle, WaitsForTheQuietPeriodOrGivesUpAtTheLimit) {
    auto clock = std::make_shared<ManualClock>();
    // The load of U-1 is always 85.1 here, so the threshold alone decides whether the device
    // counts as quiet.
    auto busy = std::make_shared<ListingRunner>(listing);
    OwnDevices devices(Simctl(SimContext{busy, SimTools{}, clock}), "clipmoor-");
    const double start = clock->monotonicSeconds();
    devices.waitUntilIdle("U-1", 80, 10, 600);  // 85.1 > 80: never quiet
    EXPECT_GE(clock->monotonicSeconds() - start, 600);
    // One listing every 2 s up to the limit of 600 s makes 300. Giving up is not an error: the
    // call simply returns.
    EXPECT_EQ(busy->runs, 300);

    // A new runner starts its count at zero. The clock is shared and has already moved on, so the
    // limit has to be measured from the start of each call.
    auto quiet = std::make_shared<ListingRunner>(listing);
    OwnDevices calm(Simctl(SimContext{quiet, SimTools{}, clock}), "clipmoor-");
    calm.waitUntilIdle("U-1", 90, 10, 600);  // quiet from the start: done after 10 s in 2 s steps
    EXPECT_EQ(quiet->runs, 5);
}

// Names are lower case, with spaces and dots turned into dashes. A take name holds no OS version,
// so devices of different runtimes can share it, and the name alone does not say whether one fits.
TEST(OwnDevicesNames, GoldenAndTakeNames) {
    FakeTools fake(standardScenario());
    OwnDevices devices(Simctl(fake.context()), "clipmoor-");
    EXPECT_EQ(devices.goldenName("iPhone 16 Pro", "18.2"), "clipmoor-golden-iphone-16-pro-ios-18-2");
    EXPECT_EQ(devices.takeName("iphone 16 pro"), "clipmoor-take-iphone-16-pro");
    EXPECT_EQ(devices.takeName("iPhone 16 Pro"), devices.takeName("iphone 16 pro"));
}

// Every name starts with an empty prefix, so with one the developer's own simulators would count
// as the app's and could be shut down or deleted. Blanks alone are refused too.
TEST(OwnDevicesNames, ABlankPrefixIsRefused) {
    FakeTools fake(standardScenario());
    for (std::string prefix : {"", "  ", "\t"}) {
        EXPECT_EQ(errorOfOwnDevices([&] { OwnDevices(Simctl(fake.context()), prefix); }).code, "bad_request");
    }
}

// Builds a machine with one simulator of the developer's own, a golden device, a running take
// device of another model, and the iPhone take device with the runtime and state under test.
JSONValue ownMachine(const char* takeRuntime, const char* takeState) {
    JSONValue::Object groups;
    groups["com.apple.CoreSimulator.SimRuntime.iOS-18-10"] = JSONValue::parse(R"([
        {"udid": "DEV-OWN-1", "name": "iPhone 16 Pro", "state": "Booted"},
        {"udid": "GOLD", "name": "clipmoor-golden-iphone-16-pro-ios-18-10", "state": "Shutdown",
         "deviceTypeIdentifier": "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro"},
        {"udid": "PAD", "name": "clipmoor-take-ipad-air-11-inch-m2", "state": "Booted"}])");
    JSONValue take =
        JSONValue::object({{"udid", "TAKE"},
                           {"name", "clipmoor-take-iphone-16-pro"},
                           {"state", takeState},
                           {"deviceTypeIdentifier", "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro"}});
    // Indexing adds the runtime when it is not there yet. That entry is null and must become an
    // array before the device is appended; for iOS 18.10 the existing list is extended.
    JSONValue& group = groups[takeRuntime];
    if (group.isNull())
        group = JSONValue(JSONValue::Array{});
    group.asArray()->push_back(take);
    return testing::with(standardScenario(), "devices", JSONValue(groups));
}

TEST(OwnDevicesTake, ARunningTakeDeviceIsReusedAndTheOthersShutDown) {
    FakeTools fake(ownMachine("com.apple.CoreSimulator.SimRuntime.iOS-18-10", "Booted"));
    OwnDevices devices(Simctl(fake.context()), "clipmoor-");
    // The lower-case model name still finds the device, and without an OS the newest runtime,
    // 18.10, is the one to match.
    SimulatorDevice take = devices.takeDevice("iphone 16 pro", std::nullopt);
    EXPECT_EQ(take, (SimulatorDevice{"TAKE", "clipmoor-take-iphone-16-pro", "Booted",
                                     "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro",
                                     "com.apple.CoreSimulator.SimRuntime.iOS-18-10"}));
    // Nothing is created, booted or settled; the developer's own simulator is left running.
    EXPECT_EQ(fake.commands("xcrun"),
              (std::vector<std::string>{"simctl list devicetypes -j", "simctl list runtimes -j",
                                        "simctl list devices -j", "simctl list devices -j",
                                        "simctl shutdown PAD"}));
    EXPECT_TRUE(fake.commands("ps").empty());
}

// The take device has the right name but runs 18.2 while 18.10 is wanted, so a new one is cloned
// from the golden device of that runtime.
TEST(OwnDevicesTake, ATakeDeviceOfAnotherRuntimeIsNotUsed) {
    FakeTools fake(ownMachine("com.apple.CoreSimulator.SimRuntime.iOS-18-2", "Booted"));
    OwnDevices devices(Simctl(fake.context()), "clipmoor-");
    SimulatorDevice take = devices.takeDevice("iPhone 16 Pro", std::nullopt);
    EXPECT_NE(take.udid, "TAKE");
    EXPECT_EQ(take.runtime, "com.apple.CoreSimulator.SimRuntime.iOS-18-10");
    // The running devices are stopped before the clone is made and booted. The old take device is
    // shut down, not deleted. The clone's identifier is known only from the result, so it is put
    // into the expected commands.
    const std::vector<std::string> expected{"simctl list devicetypes -j",
                                            "simctl list runtimes -j",
                                            "simctl list devices -j",
                                            "simctl list devices -j",
                                            "simctl shutdown PAD",
                                            "simctl shutdown TAKE",
                                            "simctl clone GOLD clipmoor-take-iphone-16-pro",
                                            "simctl boot " + take.udid,
                                            "simctl bootstatus " + take.udid + " -b"};
    EXPECT_EQ(fake.commands("xcrun"), expected);
    EXPECT_EQ(fake.commands("ps").size(), 5u);  // quiet for 10 s, in 2 s steps
}

// A device that fits but is off needs no clone: it is booted, and `bootstatus` follows. "18" is
// enough to select the 18.10 runtime.
TEST(OwnDevicesTake, AShutDownTakeDeviceIsBootedAgain) {
    FakeTools fake(ownMachine("com.apple.CoreSimulator.SimRuntime.iOS-18-10", "Shutdown"));
    OwnDevices devices(Simctl(fake.context()), "clipmoor-");
    EXPECT_EQ(devices.takeDevice("iPhone 16 Pro", "18").udid, "TAKE");
    const std::vector<std::string> expected{"simctl list devicetypes -j", "simctl list runtimes -j",
                                            "simctl list devices -j",     "simctl list devices -j",
                                            "simctl shutdown PAD",        "simctl boot TAKE",
                                            "simctl bootstatus TAKE -b"};
    EXPECT_EQ(fake.commands("xcrun"), expected);
}

// An unknown model and an OS without a runtime give different codes, so a caller can tell which of
// the two to change.
TEST(OwnDevicesTake, ResolutionErrorsComeFirst) {
    FakeTools fake(standardScenario());
    OwnDevices devices(Simctl(fake.context()), "clipmoor-");
    EXPECT_EQ(errorOfOwnDevices([&] { devices.takeDevice("Nokia 3310", std::nullopt); }).code,
              "device_type_missing");
    EXPECT_EQ(errorOfOwnDevices([&] { devices.takeDevice("iPhone 15", "12"); }).code, "runtime_missing");
}

TEST(OwnDevicesDelete, OnlyOwnDevicesAndGoldenOnlyWhenAsked) {
    FakeTools fake(ownMachine("com.apple.CoreSimulator.SimRuntime.iOS-18-10", "Shutdown"));
    OwnDevices devices(Simctl(fake.context()), "clipmoor-");
    // Each device is shut down before it is deleted, even TAKE, which is off already. GOLD stays
    // because the argument is false.
    devices.deleteAll(false);
    EXPECT_EQ(fake.commands("xcrun"),
              (std::vector<std::string>{"simctl list devices -j", "simctl shutdown PAD", "simctl delete PAD",
                                        "simctl shutdown TAKE", "simctl delete TAKE"}));
    // Stops the test unless exactly one device is left, since the next line reads the first entry.
    ASSERT_EQ(devices.list().size(), 1u);
    EXPECT_EQ(devices.list()[0].udid, "GOLD");
    devices.deleteAll(true);
    EXPECT_TRUE(devices.list().empty());
    EXPECT_EQ(Simctl(fake.context()).devices().size(), 1u);  // the developer's own simulator stays
}

}  // namespace
}  // namespace clipmoor
