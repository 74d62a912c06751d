/*
 * Checks that a Mac app can be filmed and returns a driver that knows how to start it. Arguments
 * and permissions are judged before anything is launched; then a trial launch shows whether the
 * app exposes its interface and what window size it accepts. The trial copy is terminated at the
 * end, and the driver receives the target, the notes and the environment it needs to launch the
 * app again. Findings that do not prevent filming become notes, while bad sizes and missing
 * permissions throw.
 */
#include "LiveDrivers/MacPreparation.h"

#include <cmath>
#include <cstdint>

#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacChecks.h"
#include "MacDriver/MacEnvironment.h"

namespace clipmoor::MacPreparation {

namespace {

using namespace std::chrono_literals;

// Exactly two numbers, each finite, above zero and within what a screen can show; anything else
// with two numbers is refused before a launch.
std::optional<Size> requestedSize(const PrepareMac& arguments) {
    // A list of the wrong length counts as no request, so [1280] leads to the default size and not
    // to an error.
    if (!arguments.windowSize || arguments.windowSize->size() != 2)
        return std::nullopt;
    const double width = (*arguments.windowSize)[0];
    const double height = (*arguments.windowSize)[1];
    for (double side : {width, height})
        if (!std::isfinite(side) || side <= 0 || side > largestWindowSide)
            throw ToolError(
                std::string(codes::badRequest),
                "`window_size` needs two numbers above 0 and at most 16384 points, such as [1280, 720].");
    return Size{width, height};
}

}  // namespace

Size defaultWindowSize(Size visibleScreen) {
    const double limit = std::min(visibleScreen.width * 0.85, 1600.0);
    const double fitting = std::min(visibleScreen.height * 0.85 * 16.0 / 9.0, limit);
    const double width = std::max(640.0, std::floor(fitting / 16.0) * 16.0);
    return Size{width, std::round(9.0 * width / 16.0)};
}

std::string sizeNote(Size size) {
    return "window: " + std::to_string(static_cast<std::int64_t>(size.width)) + "x" +
           std::to_string(static_cast<std::int64_t>(size.height)) +
           " is not 16:9, so app_preview_mac crops the sides; pass window_size [1280, 720] (or another 16:9 "
           "size "
           "the app allows) for Mac App Previews.";
}

std::string noInterfaceNote(const std::string& name, bool wasRunningBefore) {
    if (wasRunningBefore)
        return "accessibility: " + name +
               " was already running before the desktop's accessibility was on, and prepare_macos opened its "
               "window in that copy, so it exposes no interface to Clipmoor until it restarts: observe lists "
               "nothing in its window. Clipmoor does not quit a copy it did not start; ask the user to "
               "quit " +
               name + ", then call prepare_macos again.";
    return "accessibility: " + name +
           " exposes no interface on the accessibility bus even when Clipmoor starts it afresh, so observe "
           "lists "
           "nothing in its window; tap by x/y instead.";
}

std::shared_ptr<AppDriver> prepare(const PrepareMac& arguments, const std::filesystem::path& directory,
                                   const StudioSettings& settings, const MacPreparationServices& services) {
    const auto [menuBar, menuBarLabel] = arguments.menuBarRequest();
    // Tray mode skips the size check altogether, so even an unusable window_size is ignored there.
    const std::optional<Size> requested = menuBar ? std::nullopt : requestedSize(arguments);

    MacPermissions& permissions = *services.permissions;
    // Judging switches the desktop's accessibility on when it is off, before the app starts.
    const std::uint64_t switchOns = permissions.switchOns();
    if (std::optional<ToolError> missing = MacChecks::currentPermissionError(permissions)) {
        // The system is asked for the permission before the call fails, so a later call can
        // succeed once it is granted.
        permissions.request();
        throw *missing;
    }
    // A changed count means the check above turned accessibility on during this call, which is
    // worth a note.
    const bool switchedOn = permissions.switchOns() != switchOns;

    std::optional<std::string> appPath;
    // A relative path is joined to the directory: "bin/app" in "/work/here" becomes
    // "/work/here/bin/app". An absolute path replaces the directory.
    if (arguments.appPath)
        appPath = (directory / *arguments.appPath).lexically_normal().string();

    FlowEnvironment environment;
    environment.locale = arguments.locale;
    environment.launchArgs = arguments.launchArgs;
    environment.env = arguments.env;

    DesktopLaunch launch;
    launch.appPath = appPath;
    launch.bundleId = arguments.bundleId;
    launch.arguments = MacAppDriver::launchArguments(environment);
    launch.environment = MacAppDriver::launchEnvironment(environment);
    launch.menuBar = menuBar;
    launch.menuBarLabel = menuBarLabel;
    std::shared_ptr<DesktopApp> app = services.driver.launch(launch);
    bool exposed = app->exposesInterface();
    if (!exposed && !app->wasRunningBefore()) {
        // Started before the desktop's accessibility was on (or by then not yet registered): a
        // fresh start registers.
        app->terminate();
        app = services.driver.launch(launch);
        // There is one retry at most. If the second start exposes nothing either, a note says so
        // and the preparation goes on.
        exposed = app->exposesInterface();
    }

    std::vector<std::string> notes =
        services.desktopNotes ? services.desktopNotes() : std::vector<std::string>{};
    if (switchedOn)
        notes.emplace_back(MacChecks::switchedOnNote);
    if (!exposed)
        notes.push_back(noInterfaceNote(app->name(), app->wasRunningBefore()));
    std::optional<Size> windowSize;
    if (menuBar) {
        notes.emplace_back(MacEnvironment::menuBarModeNote);
    } else if (requested) {
        // A requested size is recorded but not applied to the trial window; the driver sets it on
        // relaunch.
        windowSize = requested;
        if (!MacEnvironment::isSixteenByNine(*requested))
            notes.push_back(sizeNote(*requested));
    } else if (!arguments.keepWindowSize.value_or(false)) {
        app->setWindowSize(defaultWindowSize(services.visibleScreenSize()));
        services.driver.clock->sleep(200ms);
        // The frame is read back after a short pause because the app may refuse the size or adjust
        // it. Without a frame, windowSize stays unset and a relaunch leaves the window alone.
        if (std::optional<Rect> frame = app->windowFrame()) {
            windowSize = Size{frame->width, frame->height};
            if (!MacEnvironment::isSixteenByNine(*windowSize))
                notes.push_back(sizeNote(*windowSize));
        }
    }
    app->terminate();

    FlowTarget target;
    target.kind = TargetKind::macos;
    // The id reported by the app itself wins over the requested one.
    target.bundleId = app->bundleId() ? app->bundleId() : arguments.bundleId;
    target.appPath = appPath;
    target.windowSize = windowSize;
    if (menuBar)
        target.menuBar = true;
    target.menuBarLabel = menuBarLabel;
    // The driver starts out holding the terminated app, so its app pointer is not null before the
    // first relaunch.
    return std::make_shared<MacAppDriver>(std::move(target), std::move(notes), settings.pointerMotion,
                                          std::move(environment), std::move(app), services.driver);
}

}  // namespace clipmoor::MacPreparation
