/*
 * Assembles the driver provider and the machine facts from one set of inputs. The simulator side
 * shares a context, an automation-tool source and a set of environment checks: the preflight works
 * on copies of those checks, while the environment part gets them whole. The desktop side has a
 * clock of its own and films through the X11 desktop. The monitor count, screen size and desktop
 * notes are passed as functions, so they are asked for when needed and not when the parts are
 * built.
 */
#include "LiveStudio.h"

#include "DemoCore/doctor/CrashReports.h"
#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/doctor/HostSystem.h"
#include "DemoCore/time/Clock.h"
#include "LiveDrivers/DesktopFilming.h"
#include "LiveDrivers/LiveDesktopApp.h"
#include "LiveDrivers/LiveDrivers.h"
#include "LiveDrivers/LiveEnvironment.h"
#include "MacDriver/Accessibility.h"
#include "MacDriver/MacEnvironment.h"
#include "MacDriver/StatusItems.h"

namespace clipmoor {

namespace {

// One clock is shared by the X11 desktop, the launcher and the driver. Permissions are passed by
// address, so they must outlive the returned services.
MacPreparationServices desktopServices(const LiveStudioInputs& inputs) {
    auto clock = std::make_shared<SystemClock>();
    LiveDesktopServices desktop{
        .desktop = makeX11Desktop(*clock),
        .clock = clock,
        .tray = makeSessionStatusItems(),
        .accessibility = AccessibilityBackend::make(),
        .permissions = &inputs.permissions,
    };
    // An empty function would replace whatever the X11 desktop already holds, so it is assigned
    // only when the caller gave one.
    if (inputs.hideOwnWindows)
        desktop.desktop.hideOwnWindows = inputs.hideOwnWindows;
    return MacPreparationServices{
        .permissions = &inputs.permissions,
        .desktopNotes = [] { return MacEnvironment::notes(); },
        .visibleScreenSize = [] { return MacEnvironment::visibleScreenSize(); },
        .driver =
            MacAppDriverServices{
                .launch = makeLiveDesktopLauncher(std::move(desktop)),
                .makeRecorder = DesktopFilming::windowRecorder,
                .screenshot = DesktopFilming::windowScreenshot,
                .clock = clock,
            },
    };
}

// The monitors of the X display; none when no X display answers, whatever screen Qt's offscreen
// platform makes up, so that the doctor's rows agree on that one fact.
std::function<std::size_t()> displayCount() {
    return [] { return MacEnvironment::displayCount(); };
}

}  // namespace

LiveStudioParts makeLiveStudio(const LiveStudioInputs& inputs) {
    // The context is copied into the preflight, the driver and the environment; the copies share
    // one shell runner and one clock.
    SimContext context{std::make_shared<ShellRunner>(), SimTools::onPath(), std::make_shared<SystemClock>()};
    // Keeps a pointer to the defaults, not a copy, and is itself copied into everything below that
    // uses the tool.
    const AXeSource axe{&inputs.defaults, inputs.bundle, inputs.bundleID};
    const std::string home = inputs.home.string();

    // Both the system-wide and the per-user folder are given: with a home of /home/ana these are
    // /Applications and /home/ana/Applications.
    EnvironmentChecks checks(EnvironmentChecks::defaultRun, HostSystem::current().version,
                             {"/Applications", (inputs.home / "Applications").string()}, {home});
    // The tool chain the simulator driver runs is the one the checks look at.
    checks.tools.xcrun = context.tools.xcrun;
    // Without xcode-select on the PATH the checks keep the value they were built with. Tool paths
    // must be set before the preflight is made, since its lambda takes its own copy of the checks.
    if (auto found = Shell::find("xcode-select", {}))
        checks.tools.xcodeSelect = *found;

    auto preflight = std::make_shared<Preflight>(Preflight::Checks{
        .automationTool = [axe, context] { return AXe::healthCheck(axe, context); },
        .environment =
            [checks](const std::vector<std::string>& diskPaths) {
                // The captured checks are const and serve every preflight, so each call changes a
                // copy: one call's disk paths never reach the next.
                EnvironmentChecks copy = checks;
                copy.diskPaths = diskPaths;
                // A preflight never goes to the network.
                copy.network.reset();
                return copy.blockingError();
            },
        .clock = context.clock,
    });

    IOSPreparationServices ios{
        .driver =
            IOSDriverServices{
                .context = context, .axe = axe, .crashReportsFolder = CrashLogs::reportsDirectory(home)},
        .home = inputs.home,
        .preflight = {},
    };
    // The preflight goes to the provider beside the simulator services, whose own preflight field
    // stays empty.
    return LiveStudioParts{
        .drivers = std::make_shared<LiveDrivers>(LiveDrivers::Services{.ios = std::move(ios),
                                                                       .preflight = preflight,
                                                                       .permissions = inputs.permissions,
                                                                       .mac = desktopServices(inputs)}),
        .environment = std::make_shared<LiveEnvironment>(LiveEnvironment::Services{
            .checks = checks,
            .context = context,
            .axe = axe,
            .permissions = inputs.permissions,
            .displays = displayCount(),
        }),
    };
}

}  // namespace clipmoor
