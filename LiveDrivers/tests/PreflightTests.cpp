/*
 * Drives Preflight with scripted check results and a hand-moved clock to show when the environment
 * check runs again and when an earlier pass stands in for it. The steps depend on their order,
 * because run counts and elapsed minutes carry over from one verify to the next.
 */
#include <gtest/gtest.h>

#include "DemoCoreTesting/ManualClock.h"
#include "LiveDrivers/Preflight.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;

struct Machine {
    std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(SystemTime(5000s));
    DoctorCheck tool{"axe", "AXe", DoctorCheck::Status::ok, "fine", std::nullopt};
    std::optional<ToolError> blocking;
    int environmentRuns = 0;
    std::vector<std::vector<std::string>> folders;

    // The lambdas capture this, so the Machine must stay in place and outlive the Preflight;
    // changes to tool or blocking reach the next verify.
    Preflight::Checks checks() {
        return Preflight::Checks{
            .automationTool = [this] { return tool; },
            .environment =
                [this](const std::vector<std::string>& diskPaths) {
                    ++environmentRuns;
                    folders.push_back(diskPaths);
                    return blocking;
                },
            .clock = clock,
        };
    }
};

TEST(Preflight, APassIsTrustedForTenMinutesOnTheMonotonicClockButTheToolIsCheckedEveryTime) {
    Machine machine;
    Preflight preflight(machine.checks());
    // A failure is not a pass.
    machine.blocking = ToolError("xcode_missing", "Xcode is not installed.");
    EXPECT_THROW(preflight.verify({"/derived"}), ToolError);
    machine.blocking.reset();
    machine.clock->advance(1min);
    preflight.verify({"/derived"});
    // One run failed and one passed, so the failure was not kept as a result.
    EXPECT_EQ(machine.environmentRuns, 2);

    machine.clock->advance(5min);  // within the window: other folders pass on the earlier pass
    preflight.verify({"/elsewhere"});
    EXPECT_EQ(machine.environmentRuns, 2);

    // Only 6 minutes after the pass, the environment result still holds, leaving the tool as the
    // cause of the throw.
    machine.tool =
        DoctorCheck::failing("axe", "AXe", ToolError("axe_quarantined", "AXe is quarantined."), false);
    machine.clock->advance(1min);
    try {
        preflight.verify({"/derived"});
        ADD_FAILURE() << "a broken automation tool passed";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "axe_quarantined");
    }
    machine.tool.status = DoctorCheck::Status::ok;
    machine.tool.error.reset();

    machine.clock->advance(4min);  // 10 minutes after the pass
    preflight.verify({"/derived"});
    // 5 + 1 + 4 minutes reaches the limit exactly, which already counts as expired.
    EXPECT_EQ(machine.environmentRuns, 3);
    EXPECT_EQ(machine.folders.back(), std::vector<std::string>{"/derived"});
}

}  // namespace
}  // namespace clipmoor
