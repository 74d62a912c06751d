// The whole road of a first take device from a machine with no own simulators, then its reuse,
// and a golden device left running by an interrupted preparation.

#include <gtest/gtest.h>

#include "FakeTools.h"
#include "SimDriver/OwnDevices.h"

namespace clipmoor {
namespace {

using testing::FakeTools;
using testing::standardScenario;

// The expected lines are made from the list that OwnDevices itself publishes, so changing a
// setting there does not break the sequence tests. Their order and the one-command-per-setting
// form are still checked.
std::vector<std::string> goldenSettings(const std::string& udid) {
    std::vector<std::string> commands;
    for (const auto& setting : OwnDevices::goldenSettings()) {
        std::string line = "simctl spawn " + udid + " defaults write";
        for (const std::string& word : setting)
            line += " " + word;
        commands.push_back(line);
    }
    return commands;
}

// The lookup goes through devices.list(), which itself runs a simctl command and so adds a line to
// the fake's log. An unknown name gives an empty string.
std::string udidNamed(const OwnDevices& devices, const std::string& name) {
    for (const SimulatorDevice& device : devices.list())
        if (device.name == name)
            return device.udid;
    return "";
}

TEST(TakeDeviceSequence, FromNothingThenReused) {
    FakeTools fake(standardScenario());
    auto runner = std::make_shared<testing::RecordingRunner>();
    OwnDevices devices(Simctl(fake.context(runner)), "clipmoor-");
    // With no version given, the newest runtime is chosen by number: the scenario has both 18.2
    // and 18.10, and 18.10 wins, though it would sort first as text.
    SimulatorDevice take = devices.takeDevice("iPhone 16 Pro", std::nullopt);
    const std::string golden = udidNamed(devices, "clipmoor-golden-iphone-16-pro-ios-18-10");
    // An empty udid would only make the expected commands below misleading, so the test stops
    // here.
    ASSERT_FALSE(golden.empty());
    // The udid is compared with itself, as the fake assigns it; the boot and bootstatus lines
    // below check that it is used consistently.
    EXPECT_EQ(take, (SimulatorDevice{take.udid, "clipmoor-take-iphone-16-pro", "Booted",
                                     "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro",
                                     "com.apple.CoreSimulator.SimRuntime.iOS-18-10"}));

    std::vector<std::string> expected{
        "simctl list devicetypes -j",
        "simctl list runtimes -j",
        "simctl list devices -j",
        "simctl list devices -j",
        "simctl create clipmoor-golden-iphone-16-pro-ios-18-10 "
        "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro "
        "com.apple.CoreSimulator.SimRuntime.iOS-18-10",
        "simctl list devices -j",
        "simctl boot " + golden,
        "simctl bootstatus " + golden + " -b",
    };
    for (const std::string& line : goldenSettings(golden))
        expected.push_back(line);
    // The golden device is shut down before it is cloned, since simctl clones a device that is not
    // running. Only then is the copy booted.
    for (const std::string& line :
         std::vector<std::string>{"simctl shutdown " + golden, "simctl list devices -j",
                                  "simctl clone " + golden + " clipmoor-take-iphone-16-pro",
                                  "simctl boot " + take.udid, "simctl bootstatus " + take.udid + " -b"})
        expected.push_back(line);
    auto xcrun = fake.commands("xcrun");
    // Cuts off the listing that udidNamed added after takeDevice had returned. Had too few
    // commands run, resize would pad with empty strings and the comparison would still fail.
    xcrun.resize(expected.size());
    EXPECT_EQ(xcrun, expected);
    // The golden device settles for 60 s, the take device for 10 s, in 2 s steps.
    auto ps = fake.commands("ps");
    // One ps sample per step: 60 / 2 = 30 for the golden device and 10 / 2 = 5 for the take
    // device, 35 together.
    EXPECT_EQ(ps.size(), 35u);
    EXPECT_EQ(ps.front(), "-ax -o pid=,ppid=,pcpu=,command=");
    std::map<std::string, double> timeouts;
    for (const auto& call : runner->calls()) {
        // Simctl calls are keyed by their subcommand and the rest by "ps". A repeated key keeps
        // the timeout of its last call.
        std::string key = call.arguments.front() == "simctl" ? call.arguments[1] : "ps";
        timeouts[key] = call.timeout;
    }
    EXPECT_EQ(timeouts["create"], 120);
    EXPECT_EQ(timeouts["clone"], 600);
    EXPECT_EQ(timeouts["bootstatus"], 600);  // the take's; the golden's was 900
    EXPECT_EQ(timeouts["ps"], 120);

    // The developer's own simulator was never touched.
    for (const std::string& line : fake.commands("xcrun"))
        EXPECT_EQ(line.find("DEV-OWN-1"), std::string::npos);

    // The count is taken after the checks above, so only commands of the second takeDevice are
    // compared. Those are four listings with no create, clone or boot, as the device is already
    // booted. The lower-case model name finds the same device.
    const std::size_t before = fake.commands("xcrun").size();
    SimulatorDevice again = devices.takeDevice("iphone 16 pro", "18.10");
    EXPECT_EQ(again.udid, take.udid);
    auto later = fake.commands("xcrun");
    EXPECT_EQ(std::vector<std::string>(later.begin() + static_cast<long>(before), later.end()),
              (std::vector<std::string>{"simctl list devicetypes -j", "simctl list runtimes -j",
                                        "simctl list devices -j", "simctl list devices -j"}));
}

TEST(TakeDeviceSequence, AGoldenDeviceLeftRunningIsPreparedAgainNotRecreated) {
    auto scenario = testing::with(standardScenario(), "devices", JSONValue::parse(R"({
        "com.apple.CoreSimulator.SimRuntime.iOS-18-2": [
          {"udid": "GOLD", "name": "clipmoor-golden-iphone-15-ios-18-2", "state": "Booted"}]})"));
    FakeTools fake(scenario);
    OwnDevices devices(Simctl(fake.context()), "clipmoor-");
    Simctl simctl(fake.context());
    // This separate Simctl shares the fake's log, so its device type and runtime lookups are the
    // first two lines expected below.
    const Simctl::DeviceType type = simctl.deviceType("iPhone 15");
    const Simctl::Runtime runtime = simctl.chooseRuntime("18.2");
    SimulatorDevice golden = devices.goldenDevice(type, runtime);
    EXPECT_EQ(golden.udid, "GOLD");
    // No listing follows the final shutdown in the expected commands, so this state is not read
    // back from simctl.
    EXPECT_EQ(golden.state, "Shutdown");
    auto xcrun = fake.commands("xcrun");
    // The existing device is found by the name made from model and runtime, so no create line
    // appears, yet boot, settings and shutdown all run again.
    std::vector<std::string> expected{"simctl list devicetypes -j", "simctl list runtimes -j",
                                      "simctl list devices -j",     "simctl list devices -j",
                                      "simctl list devices -j",     "simctl boot GOLD",
                                      "simctl bootstatus GOLD -b"};
    for (const std::string& line : goldenSettings("GOLD"))
        expected.push_back(line);
    expected.push_back("simctl shutdown GOLD");
    EXPECT_EQ(xcrun, expected);  // the failing boot of a booted device was ignored
}

TEST(TakeDeviceSequence, FailedGoldenSettingsAreSkipped) {
    auto scenario = testing::with(standardScenario(), "faults", JSONValue::parse(R"([
        {"match": ["xcrun", "simctl", "spawn"], "exit": 1, "stderr": "spawn failed", "times": 2}])"));
    FakeTools fake(scenario);
    // The test holds on to this clock to measure the settling time without really waiting for it.
    auto clock = std::make_shared<testing::ManualClock>();
    OwnDevices devices(Simctl(fake.context(std::make_shared<testing::RecordingRunner>(), clock)),
                       "clipmoor-");
    Simctl simctl(fake.context());
    const double start = clock->monotonicSeconds();
    SimulatorDevice golden =
        devices.goldenDevice(simctl.deviceType("iPhone 15"), simctl.chooseRuntime(std::nullopt));
    EXPECT_EQ(golden.state, "Shutdown");
    // Failed settings do not shorten the settling: at least 60 seconds still pass on the clock.
    EXPECT_GE(clock->monotonicSeconds() - start, 60);
    int spawns = 0;
    for (const std::string& line : fake.commands("xcrun"))
        spawns += line.rfind("simctl spawn", 0) == 0;
    // Two spawns fail, but five are logged and the device still ends shut down, so a failed
    // setting does not stop the ones after it.
    EXPECT_EQ(spawns, 5);
}

}  // namespace
}  // namespace clipmoor
