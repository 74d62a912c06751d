/*
 * Turns a prepare request into an IOSDriver for an app on a simulator of its own. `prepare` runs
 * the cheap checks first, then finds or builds the app through `locateApp`, picks a runtime, takes
 * a device and sets its look. It then waits until accessibility answers, because the screen size
 * is read from that same tree. What was chosen is recorded in a FlowTarget and a FlowEnvironment,
 * which the driver takes over.
 */
#include "SimDriver/IOSPreparation.h"

#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/json/StableHash.h"
#include "DemoCore/tools/ToolNames.h"
#include "SimDriver/OwnDevices.h"
#include "SimDriver/SimulatorInventory.h"

namespace clipmoor {

namespace {

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty())
            out += separator;
        out += item;
    }
    return out;
}

JSONValue stringArray(const std::vector<std::string>& items) {
    JSONValue::Array array;
    for (const std::string& item : items)
        array.emplace_back(item);
    return JSONValue(std::move(array));
}

}  // namespace

// Relative paths are taken from `directory`, and the result is tidied by text alone without
// touching the disk: "../App" from /a/b becomes /a/App.
std::filesystem::path IOSPreparation::resolve(const std::string& path,
                                              const std::filesystem::path& directory) {
    const std::filesystem::path given(path);
    return (given.is_absolute() ? given : directory / given).lexically_normal();
}

// The hash of the project path keeps two projects with the same scheme name in separate folders,
// while the same project and scheme lead back to the same folder on the next build.
std::filesystem::path IOSPreparation::derivedDataFolder(const std::filesystem::path& root,
                                                        const std::string& scheme,
                                                        const std::string& project) {
    return root / (ProjectLibrary::slug(scheme) + "-" + StableHash::hex(project).substr(0, 8));
}

std::string IOSPreparation::osVersion(const std::string& runtimeIdentifier) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= runtimeIdentifier.size()) {
        // With no further dash, find returns npos and min turns it into the length, so the last
        // piece is taken and the next start lies past the end, which stops the loop. Empty pieces
        // are skipped.
        const std::size_t end = std::min(runtimeIdentifier.find('-', start), runtimeIdentifier.size());
        if (end > start)
            pieces.push_back(runtimeIdentifier.substr(start, end - start));
        start = end + 1;
    }
    // Keeps the last two pieces: an identifier ending in "iOS-17-2" splits into a long prefix,
    // "17" and "2", and gives "17.2".
    if (pieces.size() > 2)
        pieces.erase(pieces.begin(), pieces.end() - 2);
    return joined(pieces, ".");
}

// Chooses without asking when the answer is clear, and returns nothing when the user has to
// decide. A single find is taken whatever its kind. Otherwise there must be exactly one workspace,
// with all projects in its folder: App.xcworkspace beside App.xcodeproj gives the workspace, but a
// further project in Tools/ gives nothing.
std::optional<std::string> IOSPreparation::pickProject(const std::vector<XcodeProjects::Found>& found) {
    if (found.size() == 1)
        return found.front().path;
    std::vector<const XcodeProjects::Found*> workspaces, projects;
    for (const XcodeProjects::Found& entry : found) {
        // An .xcodeproj bundle holds a workspace of its own; counting it would make nearly every
        // project look like several candidates.
        if (entry.kind == "workspace" && entry.path.find(".xcodeproj/") == std::string::npos)
            workspaces.push_back(&entry);
        else if (entry.kind == "project")
            projects.push_back(&entry);
    }
    if (workspaces.size() != 1)
        return std::nullopt;
    const auto folder = std::filesystem::path(workspaces.front()->path).parent_path().lexically_normal();
    for (const auto* project : projects)
        if (std::filesystem::path(project->path).parent_path().lexically_normal() != folder)
            return std::nullopt;
    return workspaces.front()->path;
}

IOSPreparation::Location IOSPreparation::locateApp(const PrepareIOS& arguments,
                                                   const std::filesystem::path& directory,
                                                   const StudioSettings& settings) const {
    // A prebuilt app wins over any project given and skips the build. The empty project in the
    // result later keeps the configuration out of the target.
    if (arguments.appPath)
        return {AppBundleInfo::read(resolve(*arguments.appPath, directory).string()), std::nullopt};

    std::string project;
    if (arguments.project) {
        project = resolve(*arguments.project, directory).string();
    } else {
        const auto found = XcodeProjects::search(directory, searchDepth, services_.home);
        const auto picked = pickProject(found);
        if (!picked) {
            // Something was found but none could be chosen, so the error lists the paths for the
            // caller to pick from. Finding nothing gets a different code and advice below.
            if (!found.empty()) {
                std::vector<std::string> paths;
                for (const auto& entry : found)
                    paths.push_back(entry.path);
                throw ToolError("project_ambiguous",
                                "Several projects found; pass `project`: " + joined(paths, ", "),
                                JSONValue::object({{"found", stringArray(paths)}}));
            }
            ToolError::Advice advice;
            advice.retryable = true;
            advice.fix = std::vector<FixStep>{
                FixStep::toolCall("Search another folder.", std::string(tools::name(ToolId::listTargets)),
                                  JSONValue::object({{"path", JSONValue("<folder with the app>")}})),
                FixStep::toolCall("Prepare with `project` set to the path found.",
                                  std::string(tools::name(ToolId::prepareIOS)))};
            // The depth is spelled out in the text, while searchDepth decides it, so the two have
            // to change together.
            throw ToolError(
                "project_not_found",
                "No .xcodeproj or .xcworkspace under " + directory.string() +
                    " (searched 4 levels deep). Pass `project`, or `app_path` for a prebuilt simulator app.",
                std::move(advice));
        }
        project = *picked;
    }

    const XcodeProjects projects(services_.driver.context);
    // Empty means that the list could not be read, which differs from a project that has no
    // schemes; the distinction is passed on when the scheme is resolved.
    std::optional<std::vector<std::string>> schemes;
    try {
        schemes = projects.schemes(project);
    } catch (const std::exception&) {
        // Unknown: the build names the problem if the scheme is wrong.
    }
    // The scheme is not guessed, even when there is just one. The first name is offered in the
    // advice, or a null value if none is known.
    if (!arguments.scheme) {
        const std::vector<std::string> names = schemes.value_or(std::vector<std::string>{});
        ToolError::Advice advice;
        advice.retryable = true;
        advice.details = JSONValue::object({{"schemes", stringArray(names)}});
        advice.fix = std::vector<FixStep>{FixStep::toolCall(
            "Prepare again with the app's scheme.", std::string(tools::name(ToolId::prepareIOS)),
            JSONValue::object({{"project", JSONValue(project)},
                               {"scheme", names.empty() ? JSONValue() : JSONValue(names.front())}}))};
        throw ToolError("scheme_required",
                        "Give `scheme`. Schemes of " + project + ": " + joined(names, ", "),
                        std::move(advice));
    }
    if (auto problem = XcodeProjects::resolve(project, *arguments.scheme, schemes))
        throw *problem;
    // The build folder depends on scheme and project but not on the configuration, so switching
    // configuration stays in the same folder.
    XcodeProjects::BuildRequest request{
        project, *arguments.scheme, arguments.configuration.value_or("Release"),
        derivedDataFolder(settings.derivedDataRoot, *arguments.scheme, project)};
    return {projects.build(request), project};
}

// Returns as soon as one read of the screen succeeds, whatever it contains. While reads fail, a
// health check runs now and then, so a broken AXe is reported with its own error rather than as a
// timeout.
void IOSPreparation::waitForAccessibility(const std::string& udid) const {
    const SimContext& context = services_.driver.context;
    const AXe axe = AXe::bind(udid, services_.driver.axe, context);
    const Clock& clock = *context.clock;
    const double deadline = clock.monotonicSeconds() + services_.accessibilityTimeout;
    // Starting from now rather than zero gives the service one full interval before the first
    // health check.
    double lastHealthCheck = clock.monotonicSeconds();
    for (;;) {
        try {
            axe.describeUI(1);
            return;
        } catch (const ToolError&) {
            // Not answering yet.
        }
        if (clock.monotonicSeconds() - lastHealthCheck > services_.healthCheckEvery) {
            lastHealthCheck = clock.monotonicSeconds();
            const DoctorCheck check = AXe::healthCheck(services_.driver.axe, context);
            if (check.status == DoctorCheck::Status::fail && check.error)
                throw *check.error;
        }
        // The deadline is tested after the attempt, so at least one read is made even with a
        // timeout of zero.
        if (clock.monotonicSeconds() >= deadline)
            throw ToolError(
                "simulator_accessibility_timeout",
                "The simulator's accessibility service did not start within 7 min (Mac overloaded?). "
                "Retry prepare_ios: the device is reused once it has settled.");
        clock.sleep(std::chrono::duration<double>(services_.accessibilityPoll));
    }
}

// Relies on the first node covering the whole screen. If the tree is empty or that node has no
// width, defaultScreen is used, so the result is an assumption in that case.
Size IOSPreparation::screenSize(const std::string& udid) const {
    const AXe axe = AXe::bind(udid, services_.driver.axe, services_.driver.context);
    const std::vector<AXNode> nodes = axe.describeUI(3);
    if (!nodes.empty() && nodes.front().frame.width > 0)
        return {nodes.front().frame.width, nodes.front().frame.height};
    return defaultScreen;
}

std::shared_ptr<IOSDriver> IOSPreparation::prepare(const PrepareIOS& arguments,
                                                   const std::filesystem::path& directory,
                                                   const StudioSettings& settings) const {
    const SimContext& context = services_.driver.context;
    // Without Xcode nothing below can work; say so before any check blames a missing helper.
    if (std::optional<ToolError> noXcode = xcodeMissing(context.tools))
        throw *noXcode;
    // The hook is optional. It is given the folder root for builds and the simulators' folder
    // before either is put to use, and can stop the run by throwing.
    if (services_.preflight)
        services_.preflight({settings.derivedDataRoot.string(),
                             (services_.home / "Library/Developer/CoreSimulator").string()});
    const std::vector<std::string> privacy = arguments.privacy.value_or(std::vector<std::string>{});
    // Checked here because a bad name would otherwise surface after a long build.
    SimDevice::validatePrivacy(privacy);

    const Location location = locateApp(arguments, directory, settings);

    const Simctl simctl(context);
    const Simctl::Runtime runtime = simctl.chooseRuntime(arguments.os);
    // This has to follow locateApp, since the minimum is read from the app itself, and it comes
    // before a device is taken. An app that needs 18.0 is refused on runtime 17.5, while equal
    // versions pass. Without a stated minimum the test is skipped.
    if (location.app.minimumOS && Simctl::compareVersions(*location.app.minimumOS, runtime.version) > 0) {
        const std::string forOS = arguments.os ? " for os " + *arguments.os : "";
        ToolError::Advice advice;
        advice.retryable = true;
        advice.details = JSONValue::object(
            {{"minimum_os", JSONValue(*location.app.minimumOS)}, {"runtime", JSONValue(runtime.version)}});
        advice.fix = std::vector<FixStep>{
            FixStep::shell("Download the newest iOS runtime.", "xcodebuild -downloadPlatform iOS"),
            FixStep::editProject("Or lower the app's IPHONEOS_DEPLOYMENT_TARGET to " + runtime.version +
                                 " (only if the user agrees)."),
            FixStep::toolCall("Then prepare again.", std::string(tools::name(ToolId::prepareIOS)))};
        throw ToolError("runtime_too_old",
                        location.app.name + " needs iOS " + *location.app.minimumOS +
                            ", but the newest usable simulator runtime" + forOS + " is iOS " +
                            runtime.version + ".",
                        std::move(advice));
    }

    const std::string deviceType = arguments.device.value_or(defaultDevice);
    // The prefix from the settings marks which devices belong to this program, and takeDevice
    // works through that view.
    const OwnDevices own(simctl, SimulatorInventory::ownPrefix(settings.devicePrefix));
    const SimulatorDevice clone = own.takeDevice(deviceType, arguments.os);
    const SimDevice device(simctl, clone.udid, clone.name);
    // The fallbacks for status bar and appearance are repeated where the environment is filled in
    // below; both places must agree, or the record would differ from what the device shows.
    device.overrideStatusBar(arguments.statusBar.value_or("9:41"));
    device.setAppearance(arguments.appearance.value_or("light"));
    if (arguments.location && arguments.location->size() == 2)
        device.setLocation((*arguments.location)[0], (*arguments.location)[1]);
    std::vector<std::string> photos;
    for (const std::string& photo : arguments.photos.value_or(std::vector<std::string>{}))
        photos.push_back(resolve(photo, directory).string());
    device.addMedia(photos);
    // Must come before screenSize and before the driver is built, as both need AXe to be able to
    // read the device.
    waitForAccessibility(clone.udid);

    FlowTarget target;
    target.kind = TargetKind::ios;
    target.project = location.project;
    target.scheme = arguments.scheme;
    // Recorded just for apps built here, because nothing is known about how a prebuilt one was
    // configured.
    if (location.project)
        target.configuration = arguments.configuration.value_or("Release");
    target.bundleId = location.app.bundleId;
    target.appPath = location.app.path;
    target.device = deviceType;
    // Taken from the device obtained rather than from the request, so it is filled in even when no
    // version was asked for.
    target.os = osVersion(clone.runtime);

    FlowEnvironment environment;
    environment.statusBar = arguments.statusBar.value_or("9:41");
    environment.appearance = arguments.appearance.value_or("light");
    // The locale is not applied to the device here; the driver passes it along with the arguments
    // and variables at each launch.
    environment.locale = arguments.locale.value_or("en_US");
    environment.launchArgs = arguments.launchArgs;
    environment.env = arguments.env;
    environment.freshInstall = true;

    const Size screen = screenSize(clone.udid);
    // Built last because its constructor starts the keep-alive thread, whose pings launch a broker
    // for the device if none is running. The app is neither installed nor launched at this point;
    // IOSDriver::relaunch does both when a fresh start is asked for.
    return std::make_shared<IOSDriver>(std::move(target), location.app.name, clone, location.app, privacy,
                                       screen, std::move(environment), services_.driver);
}

}  // namespace clipmoor
