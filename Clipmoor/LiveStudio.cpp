#include "LiveStudio.h"

#include "DemoCore/doctor/CrashReports.h"
#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/doctor/HostSystem.h"
#include "LiveDrivers/LiveDrivers.h"
#include "LiveDrivers/LiveEnvironment.h"

namespace clipmoor {

LiveStudioParts makeLiveStudio(const LiveStudioInputs& inputs) {
    SimContext context{std::make_shared<ShellRunner>(), SimTools::onPath(),
                       std::make_shared<SimSystemClock>()};
    const AXeSource axe{&inputs.defaults, inputs.bundle, inputs.bundleID};
    const std::string home = inputs.home.string();

    EnvironmentChecks checks(EnvironmentChecks::defaultRun, HostSystem::current().version,
                             {"/Applications", (inputs.home / "Applications").string()}, {home});
    // The tool chain the simulator driver runs is the one the checks look at.
    checks.tools.xcrun = context.tools.xcrun;
    if (auto found = Shell::find("xcode-select", {}))
        checks.tools.xcodeSelect = *found;

    auto preflight = std::make_shared<Preflight>(Preflight::Checks{
        .automationTool = [axe, context] { return AXe::healthCheck(axe, context); },
        .environment =
            [checks](const std::vector<std::string>& diskPaths) {
                EnvironmentChecks copy = checks;
                copy.diskPaths = diskPaths;
                // A preflight never goes to the network.
                copy.network.reset();
                return copy.blockingError();
            },
        .now = [] { return std::chrono::steady_clock::now().time_since_epoch(); },
    });

    IOSPreparationServices ios{
        .driver =
            IOSDriverServices{
                .context = context, .axe = axe, .crashReportsFolder = CrashLogs::reportsDirectory(home)},
        .home = inputs.home,
        .preflight = {},
    };
    return LiveStudioParts{
        .drivers = std::make_shared<LiveDrivers>(LiveDrivers::Services{
            .ios = std::move(ios), .preflight = preflight, .permissions = inputs.permissions}),
        .environment = std::make_shared<LiveEnvironment>(LiveEnvironment::Services{
            .checks = checks,
            .context = context,
            .axe = axe,
            .permissions = inputs.permissions,
            .displays = inputs.displays,
        }),
    };
}

}  // namespace clipmoor
