// Rows of the categories setup, xcode and simulator.

#include <string>

#include "BuildSettings/BuildSettings.h"
#include "DemoCore/doctor/HealthProbe.h"
#include "DemoCore/process/ShellQuote.h"
#include "DemoCore/tools/ToolNames.h"
#include "errors/ErrorCatalogRows.h"

namespace clipmoor::catalogRows {
namespace {

using Category = ErrorCatalog::Category;
using Entry = ErrorCatalog::Entry;

// The product's service host, its health address and its download page.
constexpr const char* serviceHost = build::serviceHost;
// A plain C pointer, so text built around it needs a std::string operand first: two const char*
// values can't be joined with +. That is why the rows below wrap the leading literal, or
// serviceHost itself, in std::string before appending.
constexpr const char* downloadPage = build::downloadURL;

// The bundle identifier is a build setting: quoted when it holds anything a shell would interpret.
std::string dropAXeOverrideCommand() {
    // When the quoter yields no value, the fallback is a pair of single quotes, an empty shell
    // argument. It keeps the domain's place filled: without it the line would collapse to
    // "defaults delete AXePath", and defaults would take AXePath for the domain instead of the
    // key. Naming the key limits the deletion to that one preference; the other settings in the
    // domain stay. With the key gone there is no override left to point at a wrong file, which is
    // why the axe_missing, axe_quarantined and axe_broken rows can all offer this step.
    return "defaults delete " + ShellQuote::word(build::releaseBundleID).value_or("''") + " AXePath";
}

// Builds a command that looks the override's path up when it runs, so the row needs no path filled
// in. It reads the same AXePath key that dropAXeOverrideCommand deletes, so it only works while
// the override is still set. In the axe_quarantined row it therefore comes before the drop step;
// run the other way round, the read would find no key and xattr would get no file.
std::string unquarantineAXeCommand() {
    // The escaped double quotes surround the whole $(...) so that a path with spaces reaches xattr
    // as one argument: /Users/me/My Tools/axe would otherwise split into two. Quoting starts
    // afresh inside $(...), so the single quotes that ShellQuote::word may add around the
    // identifier still work there and don't clash with the outer pair. The flag -d removes just
    // the named attribute and leaves the file's other attributes alone.
    return "xattr -d com.apple.quarantine \"$(defaults read " +
           ShellQuote::word(build::releaseBundleID).value_or("''") + " AXePath)\"";
}

// Builds the setup rows afresh on each call, because some texts are joined at run time from build
// settings, the quoter and HealthProbe. Steps used by more than one row are made once at the top,
// so their wording can't drift apart. The cache path in the delete step is resolved by the shell
// that runs it: with XDG_CACHE_HOME unset or empty and HOME=/home/me it becomes
// /home/me/.cache/Clipmoor/DerivedData. The fixed Clipmoor/DerivedData tail keeps rm -rf away from
// the rest of the cache folder.
std::vector<Entry> setupRows() {
    // Shared by axe_missing and axe_broken. In both rows it follows the step that drops the
    // override, since reinstalling replaces the app's own copy and would not change an AXePath
    // setting that points elsewhere.
    const std::string reinstall = "brew reinstall --cask quillfeld/tap/clipmoor";
    // The build cache's default place (the doctor's folders row names the one in use); the disk rows
    // fire on this system, so their steps run no program it lacks (simulators live on a Mac).
    const FixStep deleteBuildCache = FixStep::shell(
        "Delete Clipmoor's own build cache (rebuilt when needed; the doctor's folders row "
        "names it as \"build cache\" when it was moved).",
        "rm -rf \"${XDG_CACHE_HOME:-$HOME/.cache}/Clipmoor/DerivedData\"");
    // Designated initializers must follow the order in which Entry declares its fields, so a new
    // field goes in at its declared place; fields left out keep their defaults. Limits appear as
    // plain text and must be changed together: macOS 26 stands in when, fix and tellUser of the
    // first row, and 10 GB in both disk rows. In the network row, curl gives up after 5 seconds,
    // discards the body and prints just the status code; the doubled backslash leaves \n for curl
    // to turn into a line break. The <folder> in the ls command is a placeholder to replace before
    // running.
    return {
        Entry{
            .code = "macos_too_old",
            .category = Category::setup,
            .title = "macOS is too old",
            .when = "Clipmoor needs macOS 26 (Tahoe) or later; doctor reports the running version.",
            .fix = {FixStep::askUser(
                        "Ask the user to update macOS in System Settings > General > Software Update "
                        "(Clipmoor needs macOS 26 or later)."),
                    FixStep::openURL(
                        "Open Software Update for the user.",
                        "x-apple.systempreferences:com.apple.Software-Update-Settings.extension")},
            .retryable = false,
            .needsUser = true,
            .tellUser =
                "Clipmoor needs macOS 26 or later. Please update macOS in System Settings > General > "
                "Software Update, then I'll continue.",
        },
        Entry{
            .code = "disk_low",
            .category = Category::setup,
            .title = "Low disk space",
            .when = "Less than 10 GB free on the volume that holds DerivedData or simulator data (builds and "
                    "simulator clones need several GB).",
            .fix = {deleteBuildCache,
                    FixStep::askUser("If still short, ask the user before deleting old takes in the "
                                     "library (~/Videos/Clipmoor, or the library folder the doctor's "
                                     "folders row names)."),
                    ErrorCatalog::doctorHint()},
            .retryable = true,
        },
        Entry{
            .code = "disk_full",
            .category = Category::setup,
            .title = "Disk full",
            .when = "A write failed with \"No space left on device\" (recording, export, build or simulator "
                    "clone).",
            .cause = "The disk ran out of space; the file being written is incomplete.",
            .fix = {deleteBuildCache,
                    FixStep::shell("Check how much space is free (need 10 GB or more).", "df -h ~"),
                    FixStep::askUser(
                        "If still short, ask the user what to delete; then retry the call. A take "
                        "that was recording must be filmed again.")},
            .retryable = true,
        },
        Entry{
            .code = "dependency_missing",
            .category = Category::setup,
            .title = "A required tool is missing",
            .when = "A tool that Clipmoor runs is not installed or cannot be found; the message names it.",
            .fix = {ErrorCatalog::doctorHint(),
                    FixStep::info(
                        "Install the tool named in the message (doctor shows how), then call again.")},
            .retryable = false,
        },
        Entry{
            .code = "axe_missing",
            .category = Category::setup,
            .title = "Built-in AXe is missing",
            .when =
                "The AXe tool inside Clipmoor.app is missing, or the AXePath override points at a file that "
                "does not exist.",
            .fix = {FixStep::shell("Drop the AXePath override and use the bundled AXe.",
                                   dropAXeOverrideCommand()),
                    FixStep::shell("Reinstall Clipmoor (restores the bundled AXe).", reinstall),
                    FixStep::info(std::string("Without Homebrew: download Clipmoor from ") + downloadPage +
                                  " and replace /Applications/Clipmoor.app with it.")},
            .retryable = true,
        },
        Entry{
            .code = "axe_quarantined",
            .category = Category::setup,
            .title = "AXe is quarantined",
            .when =
                "AXe does not start and carries the com.apple.quarantine flag (an unnotarized copy from a "
                "download), so macOS blocks it. The flag alone is fine: the bundled AXe of a notarized "
                "install runs with it.",
            .fix = {FixStep::shell(
                        "Remove the quarantine flag from the AXe override (never needed for the bundled "
                        "copy of a notarized install).",
                        unquarantineAXeCommand()),
                    FixStep::shell("Or drop the override and use the bundled AXe.",
                                   dropAXeOverrideCommand())},
            .retryable = true,
        },
        Entry{
            .code = "axe_broken",
            .category = Category::setup,
            .title = "AXe does not run",
            .when =
                "The AXe tool is there but fails to start or answers with an error (a damaged copy, a broken "
                "signature or an override that does not fit).",
            .fix = {FixStep::shell(
                        "Check the signature of the bundled AXe.",
                        "codesign --verify --verbose \"/Applications/Clipmoor.app/Contents/Helpers/axe\""),
                    FixStep::shell("Drop the AXePath override and use the bundled AXe.",
                                   dropAXeOverrideCommand()),
                    FixStep::shell("If the bundled copy is damaged, reinstall Clipmoor.", reinstall)},
            .retryable = true,
        },
        Entry{
            .code = "folder_access_prompt",
            .category = Category::setup,
            .title = "A folder does not answer",
            .when = "Reading a folder did not finish in time (a slow or disconnected network or removable "
                    "drive). Clipmoor gives up after 3 s instead of hanging.",
            .fix = {FixStep::askUser("Ask the user to check that the drive holding the folder is connected "
                                     "and answers."),
                    FixStep::wait("Then retry the same call; Clipmoor remembers a folder once it answered."),
                    FixStep::info("To avoid it, keep projects on a local disk (e.g. ~/Developer).")},
            .retryable = true,
            .retryAfterMs = 5000,
            .needsUser = true,
            .tellUser = "Clipmoor is waiting for one of your folders, which does not answer (a slow or "
                        "disconnected drive?). Please check that drive, then tell me.",
        },
        Entry{
            .code = "folder_access_denied",
            .category = Category::setup,
            .title = "Folder access denied",
            .when = "The folder's permissions deny this user access (it belongs to another account, or its "
                    "mode leaves out read access).",
            .fix = {FixStep::shell("See who owns the folder and what it allows.", "ls -ld <folder>"),
                    FixStep::askUser("Ask the user to give their account read access to the folder (chmod "
                                     "u+rx, or ask its owner), then tell you."),
                    FixStep::info("Or work from a folder this user owns (e.g. ~/Developer).")},
            .retryable = true,
            .needsUser = true,
            .tellUser = "Clipmoor is not allowed to read that folder: your account has no access to it. "
                        "Please give it read access (for example chmod u+rx on it) or move the project to a "
                        "folder you own, then tell me.",
        },
        Entry{
            .code = "network_unreachable",
            .category = Category::setup,
            .title = std::string("No connection to ") + serviceHost,
            .when = std::string(serviceHost) +
                    " did not answer (offline, VPN, firewall or proxy). Filming works offline; only music "
                    "downloads, feedback, telemetry and updates need the connection.",
            .fix = {FixStep::shell(
                "Check the connection.",
                "curl -sS -m 5 -o /dev/null -w '%{http_code}\\n' " +
                    ShellQuote::word(HealthProbe::serviceURL(serviceHost)).value_or("''"))},
            .retryable = true,
            .retryAfterMs = 30000,
        },
    };
}

// Covers the ways Xcode can be unusable, from not installed to installed but not answering. The
// first four rows need a person, for an App Store install or an administrator password, so they
// set needsUser, carry a tellUser message and are not retryable: the same call would fail again
// until that person has acted. xcode_broken differs. Its first two steps are checks that need no
// password, so it is retryable and turns to the user only if one of them fails.
std::vector<Entry> xcodeRows() {
    // The three sudo commands are the ones that pass true as the last argument of FixStep::shell;
    // a new step that needs the user's password should do the same. Each of these commands is also
    // written out in its row's tellUser, so edit both copies together. The xcode_missing message
    // says the App Store page has been opened, which holds only while the openURL step stays in
    // its fix list.
    return {
        Entry{
            .code = "xcode_missing",
            .category = Category::xcode,
            .title = "Xcode is not installed",
            .when = "iOS takes need the full Xcode app (simulators, xcodebuild). Mac takes of a prebuilt app "
                    "do not.",
            .fix = {FixStep::askUser(
                        "Ask the user to install Xcode from the Mac App Store (about 10 GB, needs their "
                        "Apple Account), open it once, then tell you."),
                    FixStep::openURL("Open Xcode's App Store page for the user.",
                                     "macappstore://apps.apple.com/app/id497799835"),
                    ErrorCatalog::doctorHint()},
            .retryable = false,
            .needsUser = true,
            .tellUser =
                "Clipmoor needs Xcode to run your iOS app in the Simulator. Please install Xcode from the "
                "Mac App Store (I've opened its page), open it once, then tell me.",
        },
        Entry{
            .code = "xcode_select_clt",
            .category = Category::xcode,
            .title = "Command Line Tools selected instead of Xcode",
            .when =
                "xcode-select points at /Library/Developer/CommandLineTools, so xcodebuild and simctl are "
                "unavailable although Xcode is installed.",
            .fix = {FixStep::shell(
                        "Point the developer directory at Xcode (asks for the user's password; the user "
                        "runs it in Terminal).",
                        "sudo xcode-select --switch /Applications/Xcode.app/Contents/Developer", true),
                    ErrorCatalog::doctorHint()},
            .retryable = false,
            .needsUser = true,
            .tellUser =
                "Your Mac uses the Command Line Tools instead of Xcode. Please run this in Terminal and "
                "enter your password: sudo xcode-select --switch /Applications/Xcode.app/Contents/Developer",
        },
        Entry{
            .code = "xcode_license",
            .category = Category::xcode,
            .title = "Xcode license not accepted",
            .when = "xcodebuild refuses to run until the Xcode license is accepted.",
            .fix = {FixStep::shell("Accept the license (asks for the user's password; the user runs it in "
                                   "Terminal).",
                                   "sudo xcodebuild -license accept", true),
                    ErrorCatalog::doctorHint()},
            .retryable = false,
            .needsUser = true,
            .tellUser =
                "Xcode's license has not been accepted yet. Please run this in Terminal and enter your "
                "password: sudo xcodebuild -license accept",
        },
        Entry{
            .code = "xcode_first_launch",
            .category = Category::xcode,
            .title = "Xcode first-launch setup not done",
            .when =
                "Xcode's first-launch components are missing (a new or updated Xcode that was never opened).",
            .fix = {FixStep::shell(
                        "Install the components (asks for the user's password; or the user opens Xcode "
                        "once and clicks Install).",
                        "sudo xcodebuild -runFirstLaunch", true),
                    ErrorCatalog::doctorHint()},
            .retryable = false,
            .needsUser = true,
            .tellUser =
                "Xcode still needs its first-launch setup. Please open Xcode once and click Install, or run "
                "this in Terminal: sudo xcodebuild -runFirstLaunch",
        },
        Entry{
            .code = "xcode_broken",
            .category = Category::xcode,
            .title = "xcodebuild does not run",
            .when =
                "xcodebuild or xcode-select fails or gives no answer (a damaged or half-installed Xcode).",
            .fix = {FixStep::shell("Check that xcodebuild answers.", "xcodebuild -version"),
                    FixStep::shell("Check which developer directory is selected.", "xcode-select -p"),
                    FixStep::askUser(
                        "If either fails, ask the user to reinstall Xcode or open it once, then tell "
                        "you.")},
            .retryable = true,
        },
    };
}

// Covers failures that come after Xcode itself works: no fitting runtime, an unknown device type,
// or a simulator that does not start or answer. Every row is retryable, and five of the six lead
// back to the prepare_ios tool; coresimulator_stale restarts the service instead. Tool calls take
// their names from tools::name, so a renamed tool carries over to them, but the prose spells
// prepare_ios and list_targets out by hand and has to be updated separately.
std::vector<Entry> simulatorRows() {
    // Shared by runtime_missing and runtime_too_old. The command names no version, so it does not
    // pick the particular `os` a caller asked for; the runtime_missing row therefore checks the
    // installed list next and suggests leaving `os` out.
    const std::string downloadRuntime = "xcodebuild -downloadPlatform iOS";
    // Steps run from narrow to broad. simulator_boot_failed shuts down one clone by its udid and
    // retries, and only then points to coresimulator_stale, whose killall also closes the user's
    // own simulators. That pointer is plain text, so renaming the code means editing it here too.
    // For runtime_too_old, take an app that needs 26.2 when the newest installed runtime is 26.0:
    // either a newer runtime is downloaded or the deployment target is lowered to 26.0. The 60000
    // ms in the last row matches its "Wait a minute" step, which gives the clone time to settle so
    // that it can be reused.
    return {
        Entry{
            .code = "runtime_missing",
            .category = Category::simulator,
            .title = "No iOS Simulator runtime",
            .when = "Xcode has no usable iOS Simulator runtime (fresh Xcode installs ship without one), or "
                    "not the "
                    "requested `os` version.",
            .fix = {FixStep::shell("Download the iOS runtime (several GB, 5-20 min; no password needed).",
                                   downloadRuntime),
                    FixStep::toolCall("Check it is installed (ios_runtimes).",
                                      std::string(tools::name(ToolId::listTargets))),
                    FixStep::toolCall("Then prepare again (omit `os` to use the newest installed runtime).",
                                      std::string(tools::name(ToolId::prepareIOS)))},
            .retryable = true,
        },
        Entry{
            .code = "runtime_too_old",
            .category = Category::simulator,
            .title = "iOS runtime older than the app's deployment target",
            .when = "The app's MinimumOSVersion is newer than every installed iOS Simulator runtime, so it "
                    "cannot "
                    "install.",
            .fix = {FixStep::shell("Download the newest iOS runtime.", downloadRuntime),
                    FixStep::editProject(
                        "Or lower IPHONEOS_DEPLOYMENT_TARGET of the app target to the installed "
                        "runtime version (only if the user agrees)."),
                    FixStep::toolCall("Then prepare again.", std::string(tools::name(ToolId::prepareIOS)))},
            .retryable = true,
        },
        Entry{
            .code = "device_type_missing",
            .category = Category::simulator,
            .title = "Unknown simulator device type",
            .when =
                "The `device` passed to prepare_ios is not a device type this Xcode knows (details.closest "
                "lists the nearest names).",
            .fix = {FixStep::toolCall("Use one of the names in details.closest or list_targets "
                                      "inventory.ios_device_types.",
                                      std::string(tools::name(ToolId::listTargets))),
                    FixStep::toolCall("Prepare again with that `device` (or omit it for the default).",
                                      std::string(tools::name(ToolId::prepareIOS)))},
            .retryable = true,
        },
        Entry{
            .code = "simulator_boot_failed",
            .category = Category::simulator,
            .title = "The simulator did not boot",
            .when = "simctl boot or bootstatus failed or hung for Clipmoor's simulator clone.",
            .fix = {FixStep::shell("Shut Clipmoor's clone down (details.udid).",
                                   "xcrun simctl shutdown <udid>"),
                    FixStep::toolCall("Retry prepare_ios (a new clone is made if needed).",
                                      std::string(tools::name(ToolId::prepareIOS))),
                    FixStep::info(
                        "If it fails again, the CoreSimulator service is stale: see coresimulator_stale.")},
            .retryable = true,
            .retryAfterMs = 5000,
        },
        Entry{
            .code = "coresimulator_stale",
            .category = Category::simulator,
            .title = "CoreSimulator service is stale",
            .when = "simctl hangs or reports a CoreSimulator version mismatch (typical right after an Xcode "
                    "update).",
            .fix = {FixStep::shell(
                        "Restart the simulator service (closes every open simulator, also the user's "
                        "own).",
                        "killall -9 com.apple.CoreSimulator.CoreSimulatorService"),
                    FixStep::shell("Check simctl answers again.", "xcrun simctl list runtimes"),
                    FixStep::askUser(
                        "If the error mentions an out-of-date CoreSimulator, ask the user to open Xcode "
                        "once (it installs the matching components) or restart the Mac.")},
            .retryable = true,
            .retryAfterMs = 5000,
        },
        Entry{
            .code = "simulator_accessibility_timeout",
            .category = Category::simulator,
            .title = "Simulator accessibility did not start",
            .when = "A new simulator clone did not answer accessibility queries within minutes (the Mac is "
                    "overloaded or the first boot is slow).",
            .fix = {FixStep::wait("Wait a minute; the clone keeps settling in the background."),
                    FixStep::toolCall("Retry prepare_ios: the settled clone is reused.",
                                      std::string(tools::name(ToolId::prepareIOS)))},
            .retryable = true,
            .retryAfterMs = 60000,
        },
    };
}

}  // namespace

// Joins the three groups into one list, in the order setup, xcode, simulator: 10 + 5 + 6 = 21
// rows, with setup at indexes 0 to 9, xcode at 10 to 14 and simulator at 15 to 20. Nothing here
// looks for duplicate codes, so a new row needs a code that no other row uses. The caller owns the
// returned vector, and each call builds a new one.
std::vector<ErrorCatalog::Entry> setupXcodeSimulator() {
    // The setup group becomes the result vector directly, so its rows are not moved one by one;
    // the other two groups are appended behind it.
    std::vector<Entry> rows = setupRows();
    // The braces hold function names, which decay to pointers, so each group is built only when
    // its turn comes. The list's type is deduced, which works only while all functions in it share
    // one signature: no parameters, returning a vector of Entry. A further group with that
    // signature needs just its name added here, and its place in the braces sets its place in the
    // result.
    for (auto group : {xcodeRows, simulatorRows}) {
        // The vector returned by group() is a temporary that the range-for keeps alive until the
        // loop ends. Its elements are not const, so auto& can bind to them and std::move can hand
        // over their strings and fix steps instead of copying them. The emptied rows are then
        // destroyed with the temporary. Writing const auto& here would still compile but would
        // silently turn each move into a copy.
        for (auto& row : group())
            rows.push_back(std::move(row));
    }
    // Returned by plain name on purpose: a local is moved or built in place for the caller, while
    // wrapping it in std::move would rule out the latter.
    return rows;
}

}  // namespace clipmoor::catalogRows
