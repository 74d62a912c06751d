// What list_targets reports of the simulators, and shutting down the app's own simulators at quit.

#include <gtest/gtest.h>

#include "FakeTools.h"
#include "Identity/UserDefaults.h"
#include "SimDriver/SimulatorInventory.h"

namespace clipmoor {
namespace {

using testing::FakeTools;
using testing::standardScenario;
using testing::TemporaryFolder;

// Checks what SimulatorInventory reports about the simulators and which of them it shuts down.
// machine builds the scenario for both: the standard one, with device types and devices replaced
// by lists that hold entries to keep and entries to drop. The fixture feeds it to the fake tools
// and adds its own defaults file, where a test can set the AXe path. The reports are compared as
// JSON, the shutdowns by the logged commands and the fake's device state. setScenario swaps in a
// machine with faults, while the command log goes on.
JSONValue machine() {
    JSONValue scenario = standardScenario();
    JSONValue::Array types;
    for (int i = 1; i <= 14; ++i)
        types.push_back(JSONValue::object(
            {{"identifier", "com.apple.CoreSimulator.SimDeviceType.iPhone-" + std::to_string(i)},
             {"name", "iPhone " + std::to_string(i)}}));
    // Goes in after iPhone 3, amid the iPhones, to show that other types do not use up places in
    // the limited list.
    types.insert(types.begin() + 3, JSONValue::object({{"identifier", "pad"}, {"name", "iPad Pro"}}));
    // Must be left out of the report: the name filter heeds case.
    types.insert(types.begin(), JSONValue::object({{"identifier", "lower"}, {"name", "iphone lower-case"}}));
    // The app's own simulators stand in both runtime groups, one of them shut down (G). MINE and
    // demo-take do not carry the app's prefix.
    return scenario.setting("devicetypes", JSONValue(std::move(types)))
        .setting("devices", JSONValue::parse(R"({
          "com.apple.CoreSimulator.SimRuntime.iOS-18-10": [
            {"udid": "MINE", "name": "iPhone 16 Pro", "state": "Booted"},
            {"udid": "G", "name": "clipmoor-golden-iphone-17-pro-ios-18-10", "state": "Shutdown"},
            {"udid": "T1", "name": "clipmoor-take-iphone-17-pro", "state": "Booted"},
            {"udid": "T2", "name": "clipmoor-take-iphone-16", "state": "Booted"}],
          "com.apple.CoreSimulator.SimRuntime.iOS-18-2": [
            {"udid": "T3", "name": "clipmoor-take-ipad-pro", "state": "Booted"},
            {"udid": "D", "name": "demo-take", "state": "Booted"}]})"));
}

class SimulatorInventoryTest : public ::testing::Test {
  protected:
    // Members are initialised in the order of their declaration, and defaults needs folder for its
    // path, so folder must stay declared before it.
    SimulatorInventoryTest()
        : fake(machine()), folder("simdriver-inventory"), defaults(folder / "defaults.json") {}
    // Points at the fixture's defaults, so a path that a test sets before calling inventory is
    // seen.
    AXeSource axe() { return AXeSource{&defaults, folder / "Clipmoor.app", "app.clipmoor.Clipmoor"}; }
    JSONValue inventory(const std::string& prefix = "clipmoor-") {
        return SimulatorInventory::inventory(
            fake.context(), prefix, axe(), JSONValue(JSONValue::Array{}),
            JSONValue::object({{"accessibility", false}, {"screen_recording", true}}));
    }

    FakeTools fake;
    TemporaryFolder folder;
    UserDefaults defaults;
};

TEST_F(SimulatorInventoryTest, ListsIPhonesRuntimesAndOwnSimulators) {
    defaults.set("AXePath", JSONValue(fake.axePath()));
    const JSONValue listed = inventory();
    JSONValue::Array types;
    // Of the 14 iPhones the first 12 are listed. The filter runs before the limit: counted on the
    // raw list, with two other types among them, 12 places would end at iPhone 10.
    for (int i = 1; i <= 12; ++i)
        types.emplace_back("iPhone " + std::to_string(i));
    EXPECT_EQ(*listed.get("ios_device_types"), JSONValue(types));
    // Only available iOS runtimes, in listed order (not watchOS, not the unavailable 19.0).
    EXPECT_EQ(*listed.get("ios_runtimes"), JSONValue::parse(R"(["18.2", "18.10", "17.5"])"));
    // Sorted by name across both runtimes, and shut-down simulators are listed too. The raw string
    // needs the delimiter j because a closing bracket followed by a quote, as after Shutdown,
    // would end a plain one.
    EXPECT_EQ(*listed.get("clipmoor_simulators"), JSONValue::parse(R"j([
        "clipmoor-golden-iphone-17-pro-ios-18-10 (Shutdown)", "clipmoor-take-ipad-pro (Booted)",
        "clipmoor-take-iphone-16 (Booted)", "clipmoor-take-iphone-17-pro (Booted)"])j"));
    // The path comes from the defaults, so there is no bundled version to report.
    EXPECT_EQ(*listed.get("axe"),
              JSONValue::object({{"path", fake.axePath()}, {"bundled_version", JSONValue()}}));
    EXPECT_EQ(*listed.get("permissions"),
              JSONValue::parse(R"({"accessibility": false, "screen_recording": true})"));
    EXPECT_EQ(*listed.get("running_mac_apps"), JSONValue::parse("[]"));

    // A blank prefix is no prefix at all: the app's own are still those named "clipmoor-".
    EXPECT_EQ(*inventory(" ").get("clipmoor_simulators"), *listed.get("clipmoor_simulators"));
    // A prefix that is not blank replaces the standard one and does not add to it.
    EXPECT_EQ(*inventory("demo-").get("clipmoor_simulators"),
              JSONValue::parse(R"j(["demo-take (Booted)"])j"));
}

TEST_F(SimulatorInventoryTest, FailingListsAreEmptyAndTheRestStays) {
    fake.setScenario(
        machine().setting("faults", JSONValue::parse(R"([{"match": ["xcrun", "simctl", "list"], "exit": 1,
        "stderr": "CoreSimulatorService connection became invalid"}])")));
    const JSONValue listed = inventory();
    // The keys stay present with empty arrays, so a reader need not handle a missing one.
    for (const char* key : {"ios_device_types", "ios_runtimes", "clipmoor_simulators"})
        EXPECT_EQ(*listed.get(key), JSONValue(JSONValue::Array{})) << key;
    EXPECT_EQ(*listed.get("axe"), JSONValue::parse(R"({"path": null, "bundled_version": null})"));
    EXPECT_TRUE(listed.get("permissions")->get("screen_recording")->boolValue().value_or(false));
}

TEST_F(SimulatorInventoryTest, ShutsDownEachBootedOwnSimulatorOneAfterAnother) {
    // T2 stands between the other two in the shutdown order, so its failure shows that the loop
    // goes on to the next simulator.
    fake.setScenario(
        machine().setting("faults", JSONValue::parse(R"([{"match": ["xcrun", "simctl", "shutdown", "T2"],
        "exit": 1, "stderr": "busy"}])")));
    auto runner = std::make_shared<testing::RecordingRunner>();
    SimulatorInventory::shutDownOwnDevices(fake.context(runner), "");
    // The order is that of the names, ipad-pro, iphone-16, iphone-17-pro, not of the udids. G has
    // the right prefix but is not booted. The empty prefix passed above counts as clipmoor-.
    EXPECT_EQ(fake.commands("xcrun"),
              (std::vector<std::string>{"simctl list devices -j", "simctl shutdown T3", "simctl shutdown T2",
                                        "simctl shutdown T1"}));
    for (const auto& call : runner->calls())
        if (call.arguments[1] == "shutdown") {
            EXPECT_EQ(call.timeout, 120);
        }
    // Index 0 in this group is MINE.
    EXPECT_EQ(fake.state()
                  .get("devices")
                  ->get("com.apple.CoreSimulator.SimRuntime.iOS-18-10")
                  ->asArray()
                  ->at(0)
                  .get("state")
                  ->stringValue(),
              "Booted");  // the developer's own simulator runs on

    fake.setScenario(machine().setting(
        "faults", JSONValue::parse(R"([{"match": ["xcrun", "simctl", "list"], "exit": 1}])")));
    // The log is not cleared by setScenario, so the growth is compared and not the total. A failed
    // listing must end the call without an exception.
    const std::size_t before = fake.commands("xcrun").size();
    SimulatorInventory::shutDownOwnDevices(fake.context(), "clipmoor-");
    EXPECT_EQ(fake.commands("xcrun").size(), before + 1);  // the listing only
}

}  // namespace
}  // namespace clipmoor
