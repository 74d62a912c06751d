// Rows of the categories project, build, app and targeting.

#include <string>

#include "DemoCore/tools/ToolNames.h"
#include "errors/ErrorCatalogRows.h"

namespace clipmoor::catalogRows {
namespace {

using Category = ErrorCatalog::Category;
using Entry = ErrorCatalog::Entry;

// Arguments {"fresh": true} for the launch steps of launch_failed and app_crashed. Both rows take
// them from here, so the two steps cannot drift apart.
JSONValue freshLaunch() {
    return JSONValue::object({{"fresh", JSONValue(true)}});
}

// Rows for choosing the project and the scheme. The code is what ties a row to an error:
// scheme_not_found must be spelled as XcodebuildLog::error() returns it, or a lookup of that error
// finds no entry. The texts also name fields of the error's details, and for that code error()
// fills both details.schemes and details.closest. Renaming a details field therefore means
// changing the text here too. All five rows are retryable, since a call with another project or
// scheme can succeed.
std::vector<Entry> projectRows() {
    // The designated initialisers must follow the order in which Entry declares its fields, and
    // fields not named keep their defaults. Within fix the steps are in the order to carry them
    // out, for example listing the projects before preparing one. Tool names in the steps come
    // from tools::name(), but the prose spells some out, such as prepare_ios in scheme_required,
    // so renaming a tool means searching the texts as well. The explicit std::string is needed
    // because a string view does not convert to one by itself.
    return {
        Entry{
            .code = "project_not_found",
            .category = Category::project,
            .title = "No Xcode project found",
            .when = "`project` does not exist, or no .xcodeproj/.xcworkspace is under the working directory.",
            .fix = {FixStep::toolCall("List projects under a folder (`path`).",
                                      std::string(tools::name(ToolId::listTargets)),
                                      JSONValue::object({{"path", JSONValue(".")}})),
                    FixStep::toolCall("Prepare with the exact `project` path from that list.",
                                      std::string(tools::name(ToolId::prepareIOS)))},
            .retryable = true,
        },
        Entry{
            .code = "project_ambiguous",
            .category = Category::project,
            .title = "Several projects found",
            .when = "More than one project or workspace is under the working directory and `project` was not "
                    "given (details.found lists them).",
            .fix = {FixStep::info(
                        "Pick one from details.found; prefer the .xcworkspace when a project has one "
                        "(CocoaPods, SPM workspaces)."),
                    FixStep::toolCall("Prepare with that `project` and its `scheme`.",
                                      std::string(tools::name(ToolId::prepareIOS)))},
            .retryable = true,
        },
        Entry{
            .code = "scheme_required",
            .category = Category::project,
            .title = "Scheme not given",
            .when = "prepare_ios needs `scheme`; details.schemes lists the project's schemes.",
            .fix = {FixStep::toolCall(
                "Prepare again with the app's scheme from details.schemes (usually named like "
                "the app, not a test or framework scheme).",
                std::string(tools::name(ToolId::prepareIOS)))},
            .retryable = true,
        },
        Entry{
            .code = "scheme_not_found",
            .category = Category::project,
            .title = "Scheme not found",
            .when = "The project has no scheme with that name (typo, or the scheme is not shared). "
                    "details.schemes "
                    "lists them, details.closest the nearest.",
            .fix = {FixStep::toolCall("Prepare again with a scheme from details.closest / details.schemes.",
                                      std::string(tools::name(ToolId::prepareIOS))),
                    FixStep::editProject(
                        "If the app's scheme is missing, it is not shared: in Xcode, Product > "
                        "Scheme > Manage Schemes, tick Shared (creates "
                        "xcshareddata/xcschemes/<name>.xcscheme).")},
            .retryable = true,
        },
        Entry{
            .code = "no_app_target",
            .category = Category::project,
            .title = "Scheme builds no iOS app",
            .when = "The scheme built, but none of its products is an iOS app for the simulator (a "
                    "framework, test "
                    "or extension scheme).",
            .fix = {FixStep::toolCall("List the project's schemes and pick the one that builds the app.",
                                      std::string(tools::name(ToolId::listTargets))),
                    FixStep::info(
                        "The app's scheme is usually named like the app; test, framework and extension "
                        "schemes build no app.")},
            .retryable = true,
        },
    };
}

// Rows for the failures that XcodebuildLog::error() sorts out of a build log; it can return each
// of these seven codes. The texts rely on what it puts into the details: log_tail is there for
// each code, errors only when the log had lines it could read as errors. It lists at most ten of
// them, which is why compile_error speaks of the first ones. A new rule there with a new code
// needs a row in the catalogue, as entry() otherwise returns nullptr for it.
std::vector<Entry> buildRows() {
    // Closes the fixes of compile_error, packages_unresolved and carthage_missing, where the same
    // call is simply repeated. Rows that need other advice at the end, such as opening the
    // .xcworkspace after installing pods, write their own step.
    const FixStep prepareAgain =
        FixStep::toolCall("Prepare again.", std::string(tools::name(ToolId::prepareIOS)));
    // Two rows differ from the common pattern. packages_unresolved sets retryAfterMs to 10000, so
    // its JSON has a retry_after_ms of ten seconds, giving a network problem time to pass.
    // swift_version_mismatch is not retryable and sets needsUser, because the same call fails
    // again until the user has chosen an Xcode; its tellUser text is the question to put to them.
    // The shell commands contain <scheme> as a literal placeholder, and nothing here fills it in,
    // so the reader of the step must replace it.
    return {
        Entry{
            .code = "build_failed",
            .category = Category::build,
            .title = "The build failed",
            .when = "xcodebuild failed for a reason Clipmoor could not classify; details.log_tail holds the "
                    "end of "
                    "the log.",
            .fix = {FixStep::info("Read details.errors / details.log_tail."),
                    FixStep::shell("Reproduce the build (same flags Clipmoor uses) to see the full log.",
                                   "xcodebuild -scheme <scheme> -configuration Release -destination "
                                   "'generic/platform=iOS Simulator' build"),
                    FixStep::toolCall("Fix the cause, then prepare again.",
                                      std::string(tools::name(ToolId::prepareIOS)))},
            .retryable = true,
        },
        Entry{
            .code = "compile_error",
            .category = Category::build,
            .title = "The app does not compile",
            .when = "Swift/Objective-C compiler errors; details.errors lists the first ones with file:line.",
            .fix = {FixStep::editProject(
                        "Fix the errors in details.errors (they are in the user's code), or ask the "
                        "user whether the branch is meant to build."),
                    prepareAgain},
            .retryable = true,
        },
        Entry{
            .code = "signing_failed",
            .category = Category::build,
            .title = "Code signing failed for the simulator build",
            .when = "The project forces signing settings (a team, profile or entitlements) that a simulator "
                    "build "
                    "cannot satisfy.",
            .fix =
                {FixStep::info("Clipmoor builds with ad-hoc signing (CODE_SIGN_IDENTITY=-, no team). A build "
                               "phase or xcconfig that hard-codes a profile overrides it."),
                 FixStep::editProject("Make the simulator build not require a provisioning profile (e.g. set "
                                      "CODE_SIGNING_REQUIRED/PROVISIONING_PROFILE_SPECIFIER only for "
                                      "sdk=iphoneos*), or ask the user."),
                 FixStep::toolCall("Or build it yourself for the simulator and pass `app_path`.",
                                   std::string(tools::name(ToolId::prepareIOS)))},
            .retryable = true,
        },
        Entry{
            .code = "packages_unresolved",
            .category = Category::build,
            .title = "Swift packages could not be resolved",
            .when =
                "Swift Package Manager failed to fetch or resolve dependencies (network, private repo, or "
                "Package.resolved conflict).",
            .fix = {FixStep::shell("Resolve packages and read the error.",
                                   "xcodebuild -resolvePackageDependencies -scheme <scheme>"),
                    FixStep::info("Private repositories need git credentials for the user's account (ask the "
                                  "user); offline needs a network."),
                    prepareAgain},
            .retryable = true,
            .retryAfterMs = 10000,
        },
        Entry{
            .code = "pods_missing",
            .category = Category::build,
            .title = "CocoaPods not installed for this project",
            .when = "The project uses CocoaPods and its pods are not installed or out of date (no "
                    "Podfile.lock, or "
                    "the sandbox is not in sync with the Podfile).",
            .fix = {FixStep::shell("Install the pods in the folder that holds the Podfile.", "pod install"),
                    FixStep::toolCall("Prepare again with the .xcworkspace.",
                                      std::string(tools::name(ToolId::prepareIOS)))},
            .retryable = true,
        },
        Entry{
            .code = "carthage_missing",
            .category = Category::build,
            .title = "Carthage frameworks missing",
            .when = "The project links Carthage frameworks that are not built (Carthage/Build is missing).",
            .fix = {FixStep::shell("Build the Carthage frameworks in the project folder.",
                                   "carthage bootstrap --platform iOS --use-xcframeworks"),
                    prepareAgain},
            .retryable = true,
        },
        Entry{
            .code = "swift_version_mismatch",
            .category = Category::build,
            .title = "Swift or Xcode version mismatch",
            .when =
                "The project or a dependency needs a different Swift/Xcode version (\"compiled with a newer "
                "version\", unknown language mode, unsupported swift-tools-version).",
            .fix = {FixStep::shell("Check the installed Xcode and Swift.",
                                   "xcodebuild -version && swift --version"),
                    FixStep::askUser(
                        "Ask the user which Xcode the project needs; installing another Xcode is the "
                        "user's call.")},
            .retryable = false,
            .needsUser = true,
            .tellUser =
                "Your project needs a different Xcode or Swift version than the one installed. Which Xcode "
                "version does this project use?",
        },
    };
}

// Rows for an app that is built but does not get to a usable screen. The two launch problems end
// or begin with a fresh relaunch: launch_failed tries it first, as a single failure may pass,
// while app_crashed puts reading the report and fixing the cause before it, because an unchanged
// app would likely crash again.
std::vector<Entry> appRows() {
    // login_wall stands apart: its text says that it is reported in warnings, and it is not
    // retryable, since repeating the call meets the same screen until launch arguments or an
    // account are supplied. It has an askUser step but leaves needsUser at its default, because
    // the first step, looking for a demo mode in the code, can be done without the user.
    // accessibility_empty is retryable for the opposite reason: a screen that is still loading may
    // have elements a moment later, so observing again comes before any change to the project.
    return {
        Entry{
            .code = "launch_failed",
            .category = Category::app,
            .title = "The app did not start",
            .when = "The app was installed but did not come to the front (or simctl launch failed).",
            .fix = {FixStep::toolCall("Relaunch it once.", std::string(tools::name(ToolId::launchApp)),
                                      freshLaunch()),
                    FixStep::info(
                        "If it keeps failing, check launch_args/env, and look for a crash (app_crashed "
                        "carries the crash log).")},
            .retryable = true,
        },
        Entry{
            .code = "app_crashed",
            .category = Category::app,
            .title = "The app crashed",
            .when = "The app quit right after launch or during a step; details.crash_log is the report, "
                    "details.crash_tail its key lines.",
            .fix = {FixStep::info(
                        "Read details.exception and details.crash_tail: the crashing frames are usually in "
                        "the user's code."),
                    FixStep::editProject(
                        "Fix the crash (or pass the launch_args / env the app needs, e.g. a demo "
                        "mode that skips missing config)."),
                    FixStep::toolCall("Prepare or relaunch again.",
                                      std::string(tools::name(ToolId::launchApp)), freshLaunch())},
            .retryable = true,
        },
        Entry{
            .code = "login_wall",
            .category = Category::app,
            .title = "A login or onboarding screen blocks the app",
            .when = "Reported in `warnings` when the first screen looks like sign-in or onboarding.",
            .fix =
                {FixStep::editProject("Look for a demo or UI-test mode in the code (launch arguments such as "
                                      "-UITests, -demo, -skipOnboarding; environment flags) and pass it as "
                                      "prepare_ios `launch_args` / `env`."),
                 FixStep::askUser("If there is none, ask the user for demo-mode launch arguments or a test "
                                  "account. Never guess credentials.")},
            .retryable = false,
        },
        Entry{
            .code = "accessibility_empty",
            .category = Category::app,
            .title = "The screen has no accessible elements",
            .when =
                "The app's screen shows no accessibility elements (still loading, or drawn by hand such as a "
                "game or a canvas).",
            .fix = {FixStep::toolCall("Observe again after a moment; the first screen may still be loading.",
                                      std::string(tools::name(ToolId::observe))),
                    FixStep::info("Views drawn by hand (games, canvases) show no elements to Clipmoor."),
                    FixStep::editProject(
                        "Add accessibility labels or identifiers to the app's views (only if the "
                        "user agrees).")},
            .retryable = true,
        },
    };
}

// Rows for actions that cannot reach their element on the current screen. The texts depend on
// where the failing call puts that screen: element_not_found expects it in details.screen, with
// similar elements in details.closest, whereas for stale_index the details are the screen itself.
// Code that raises these errors must keep to those shapes, or the advice points to fields that do
// not exist. All four rows are retryable, because choosing another target, answering the alert or
// naming the field can make the action work.
std::vector<Entry> targetingRows() {
    // The first two rows have only info steps, as the remedy is to repeat the action with a better
    // target and not to call one particular tool. In alert_blocking the example arguments are
    // {"privacy": ["photos"]}: the value is an array even for one permission, and photos merely
    // stands for whichever permission the prompt asks for. Granting it beforehand avoids the
    // prompt on the next run, while the step before it deals with the alert now on screen.
    return {
        Entry{
            .code = "element_not_found",
            .category = Category::targeting,
            .title = "No element matches",
            .when = "The id/label/value matches nothing on the current screen. details.closest lists similar "
                    "elements, details.screen the current screen.",
            .fix = {FixStep::info(
                        "Pick the element from details.closest or details.screen and target it by its id "
                        "(or label)."),
                    FixStep::info(
                        "If details.keyboard is true, the keyboard may cover it: press dismiss_keyboard "
                        "first. If details.alert is true, an alert is on top: answer it first.")},
            .retryable = true,
        },
        Entry{
            .code = "stale_index",
            .category = Category::targeting,
            .title = "Element number from an older screen",
            .when = "`index` came from a screen that has changed since (details is the current screen).",
            .fix = {FixStep::info(
                "Target again from details (the current screen), preferably by id or label.")},
            .retryable = true,
        },
        Entry{
            .code = "alert_blocking",
            .category = Category::targeting,
            .title = "An alert or permission dialog is in the way",
            .when =
                "A system alert (permission request) or app alert covers the screen; only its buttons are "
                "reachable (details.buttons).",
            .fix = {FixStep::info("Tap one of details.buttons to answer it (e.g. \"Allow\")."),
                    FixStep::toolCall(
                        "For permission prompts, pre-grant them instead: prepare_ios with `privacy` "
                        "(photos, camera, location, contacts, microphone...).",
                        std::string(tools::name(ToolId::prepareIOS)),
                        JSONValue::object({{"privacy", JSONValue::array({JSONValue("photos")})}}))},
            .retryable = true,
        },
        Entry{
            .code = "no_focused_field",
            .category = Category::targeting,
            .title = "No text field is focused",
            .when = "type_text was called without a `target` while no text field has the keyboard focus.",
            .fix = {FixStep::toolCall(
                "Call type_text with the field as its `target`: it taps the field first.",
                std::string(tools::name(ToolId::typeText)))},
            .retryable = true,
        },
    };
}

}  // namespace

// Gives the rows in the order project, build, app, targeting. ErrorCatalog keeps the order it
// receives and writes its JSON in it, so moving a group here moves it in the published list.
// Lookups by code do not depend on the order.
std::vector<ErrorCatalog::Entry> projectBuildAppTargeting() {
    std::vector<Entry> rows = projectRows();
    // The list holds pointers to the functions, which works because all of them have the same
    // signature. A new group in this file only has to be added here; a function left out would
    // compile, yet its codes would be absent from the catalogue.
    for (auto group : {buildRows, appRows, targetingRows}) {
        // The loop keeps the returned vector alive until it ends. Its rows can be moved out, since
        // nobody else sees that vector.
        for (auto& row : group())
            rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace clipmoor::catalogRows
