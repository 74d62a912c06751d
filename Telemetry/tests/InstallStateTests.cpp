// The per-installation state in the user defaults: first-time markers, install id, session id,
// the switch, and the version seen by the previous launch.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "Telemetry/InstallFacts.h"
#include "Telemetry/InstallState.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using clipmoor::testing::TemporaryFolder;

// Catches a marker that answers true twice (two threads reading the same old list), a list that is
// not kept sorted, and markers of other keys lost by a concurrent write.
TEST(TelemetryState, MarkFirstOnceAcrossThreads) {
    TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    EXPECT_TRUE(TelemetryState::markFirst("take_started", defaults));
    EXPECT_FALSE(TelemetryState::markFirst("take_started", defaults));
    EXPECT_TRUE(TelemetryState::markFirst("app_launched", defaults));

    std::atomic<int> firsts{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            UserDefaults own(folder / "defaults.json");  // as another process would
            if (TelemetryState::markFirst("export_ok", i % 2 == 0 ? own : defaults))
                ++firsts;
            TelemetryState::markFirst("k" + std::to_string(i), defaults);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(firsts.load(), 1);
    const JSONValue stored = *defaults.value("TelemetryFirsts");
    std::vector<std::string> marked;
    for (const JSONValue& item : *stored.asArray())
        marked.push_back(*item.stringValue());
    EXPECT_EQ(marked, (std::vector<std::string>{"app_launched", "export_ok", "k0", "k1", "k2", "k3", "k4",
                                                "k5", "k6", "k7", "take_started"}));
}

// Catches two install ids made by two first readers, an id that is not a lower-case version 4 UUID,
// and an id made anew on every launch.
TEST(TelemetryState, InstallIDMadeOnce) {
    TemporaryFolder folder;
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        threads.emplace_back([&, i] {
            UserDefaults own(folder / "defaults.json");
            ids[i] = TelemetryState::installID(own);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
    EXPECT_TRUE(std::regex_match(
        ids[0], std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << ids[0];
    UserDefaults later(folder / "defaults.json");
    EXPECT_EQ(TelemetryState::installID(later), ids[0]);
}

// Catches a session id without its version and variant digits, and ids that do not sort by time.
TEST(TelemetryState, SessionIDIsVersion7) {
    const SystemTime first = SystemTime(std::chrono::milliseconds(1765930000000));
    const std::string a = TelemetryState::makeSessionID(first);
    const std::string b = TelemetryState::makeSessionID(first + std::chrono::milliseconds(1));
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a, shape)) << a;
    EXPECT_EQ(a.substr(0, 13), "019b29a1-5e80");
    EXPECT_LT(a.substr(0, 13), b.substr(0, 13));
}

// Catches a switch that reads off when unset or stored with another type.
TEST(TelemetryState, SwitchDefaultsToOn) {
    TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    EXPECT_TRUE(TelemetryState::isEnabled(defaults));
    defaults.set("TelemetryEnabled", JSONValue("no"));
    EXPECT_TRUE(TelemetryState::isEnabled(defaults));
    defaults.set("TelemetryEnabled", JSONValue(false));
    EXPECT_FALSE(TelemetryState::isEnabled(defaults));
}

// Catches an update reported on the first launch or on a relaunch of the same version, and one
// not reported for a new version.
TEST(InstallFacts, PreviousVersionOnlyWhenChanged) {
    TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    EXPECT_EQ(InstallFacts::previousVersion("1.0 (1)", defaults), std::nullopt);
    EXPECT_EQ(defaults.string("TelemetryLastVersion"), "1.0 (1)");
    EXPECT_EQ(InstallFacts::previousVersion("1.0 (1)", defaults), std::nullopt);
    EXPECT_EQ(InstallFacts::previousVersion("1.1 (2)", defaults), "1.0 (1)");
    EXPECT_EQ(InstallFacts::previousVersion("1.1 (2)", defaults), std::nullopt);
}

}  // namespace
}  // namespace clipmoor
