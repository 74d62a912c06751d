/*
 * Turns a launch request into a running desktop program, then finds, sizes, raises and ends it
 * through the windows its processes show. The request is first resolved to an executable with
 * arguments, a name and window classes; the launch spawns it and may wait for a first window.
 * Window queries take the desktop's client windows and keep those of the process tree under pid_,
 * or those of a matching class once the started process has gone. That first wait may move pid_ to
 * another process, and the running check, the signals and the later queries all follow the change.
 * Plain geometry for points and dialogs and the X11 wiring close the code.
 */
#include "MacDriver/MacTarget.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "DemoCore/documents/SafePathComponent.h"
#include "DemoCore/process/ChildProcess.h"
#include "DemoCore/process/ProcessStat.h"
#include "DemoCore/process/Shell.h"
#include "Identity/BundleLayout.h"
#include "Identity/InfoPlist.h"
#include "MacDriver/AccessibilityBus.h"
#include "MacDriver/DesktopEntry.h"
#include "X11Desktop/ProcessTree.h"

namespace clipmoor {
namespace {

// 80 checks with a 0.25 s pause after each make the 20 s that the mac_no_window message spells
// out, so change them together. The time the queries take comes on top.
constexpr int firstWindowChecks = 80;
constexpr double firstWindowPause = 0.25;
// Ending an app: a moment to close politely, a little more for SIGTERM, then SIGKILL.
constexpr int closeChecks = 10;
constexpr int termChecks = 15;
constexpr int killChecks = 10;
// With this pause the three stages of an ending last about 1 s, 1.5 s and 1 s (10, 15 and 10
// checks), so a stubborn app takes about 3.5 s.
constexpr double exitPause = 0.1;

// Folders usually carry the execute bit too, so access() alone would accept them. The error_code
// overload makes a missing path read as false instead of throwing.
bool isExecutableFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Drops only the last extension: "org.xfce.mousepad.desktop" gives "org.xfce.mousepad", which is
// the id of a desktop entry.
std::string stem(const std::filesystem::path& path) {
    return path.filename().replace_extension().string();
}

ToolError noAppAt(const std::string& path) {
    return ToolError("mac_app_not_found", "No app at " + path + ".",
                     JSONValue::object({{"app_path", JSONValue(path)}}));
}

// For something that exists but cannot be started; a path with nothing behind it gets
// mac_app_not_found instead.
ToolError couldNotOpen(const std::string& path, const std::string& reason) {
    return ToolError("launch_failed", "Could not open " + path + ": " + reason);
}

// What to start, and how the target is called.
struct Launchable {
    std::string executable;
    // Filled from an entry's Exec line only; the request's own arguments are appended at launch.
    std::vector<std::string> arguments;
    std::string name;
    // Stays unset for a plain executable, whose windows are then matched by program name alone.
    std::optional<std::string> bundleId;
    bool opened = false;  // through a bundle or desktop entry: start failures are launch_failed
    // The path shown in a launch_failed message; set wherever opened is set.
    std::string location;
    // Lower case and without duplicates, because window classes are lowered before they are
    // compared with these.
    std::vector<std::string> windowClasses;
};

// Changes ASCII letters only, so the result does not depend on the locale; other bytes pass
// through as they are.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The window classes an app's windows may carry: what its entry says, its entry's id (whole, and its
// last part: "org.xfce.mousepad" shows "Mousepad" windows) and its program's name.
std::vector<std::string> windowClassesOf(const Launchable& app, const std::string& entryClass) {
    std::vector<std::string> classes;
    // Skips empty names as well as repeats: an empty class in the list would match each window
    // that reports no class.
    auto add = [&](const std::string& name) {
        if (!name.empty() && std::find(classes.begin(), classes.end(), lowered(name)) == classes.end())
            classes.push_back(lowered(name));
    };
    add(entryClass);
    if (app.bundleId) {
        add(*app.bundleId);
        // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole id comes back and
        // is dropped as a repeat. For "org.xfce.mousepad" run from /usr/bin/mousepad the list ends
        // up as "org.xfce.mousepad", "mousepad".
        add(app.bundleId->substr(app.bundleId->rfind('.') + 1));
    }
    add(std::filesystem::path(app.executable).filename().string());
    return classes;
}

// Reads the program, name and id from the bundle's Info.plist. The checks run from the outside in,
// so that the error names the first thing that is wrong: no path, no readable plist, no program
// name, no executable.
Launchable fromBundle(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        throw noAppAt(path);
    const auto values = infoplist::readTextValues(path);
    if (!values)
        throw couldNotOpen(path, "its Contents/Info.plist cannot be read.");
    // An empty plist value counts as a missing one, so the fallbacks below apply to both.
    auto value = [&](const char* key) -> std::optional<std::string> {
        auto found = values->find(key);
        return found == values->end() || found->second.empty() ? std::nullopt : std::optional(found->second);
    };
    const std::optional<std::string> program = value("CFBundleExecutable");
    // The name comes from the plist and becomes part of a path, so it has to pass as a single path
    // component before it is used.
    if (!program || !isSafePathComponent(*program))
        throw couldNotOpen(path, "its Info.plist names no program (CFBundleExecutable).");
    Launchable app;
    app.executable = BundleLayout::program(path, *program).string();
    if (!isExecutableFile(app.executable))
        throw couldNotOpen(path, app.executable + " is not an executable.");
    // A bundle without a name is called after its folder: "/opt/Notes.app" becomes "Notes".
    app.name = value("CFBundleName").value_or(stem(std::filesystem::path(path).lexically_normal()));
    app.bundleId = value("CFBundleIdentifier");
    app.opened = true;
    app.location = path;
    return app;
}

// Reads the entry from file but names shownPath in errors. The result always carries window
// classes, unlike that of a bundle or a plain executable.
Launchable fromDesktopEntry(const std::filesystem::path& file, const std::string& shownPath) {
    const std::optional<DesktopEntry> entry = DesktopEntry::read(file);
    if (!entry)
        throw couldNotOpen(shownPath, "it is not a desktop entry.");
    // An entry that gives no type is accepted as an application; only a different, stated type is
    // refused.
    if (!entry->type.empty() && entry->type != "Application")
        throw couldNotOpen(shownPath,
                           "it is a desktop entry of type " + entry->type + ", not an application.");
    const std::optional<std::vector<std::string>> argv = splitExec(entry->exec, *entry, file.string());
    if (!argv)
        throw couldNotOpen(shownPath, "its Exec line is missing or malformed.");
    Launchable app;
    const std::string& program = argv->front();
    // Three cases: "/usr/bin/foo" is taken as it is, "bin/foo" leaves the executable empty, and
    // "foo" is looked up. An empty executable, whether from a relative path or a failed lookup, is
    // refused just below.
    if (program.front() == '/') {
        app.executable = program;
    } else if (program.find('/') != std::string::npos) {
        // Neither absolute nor a name to look up on PATH: it would depend on our working folder.
    } else if (std::optional<std::string> found = Shell::find(program, {})) {
        app.executable = *found;
    }
    if (app.executable.empty() || !isExecutableFile(app.executable))
        throw couldNotOpen(shownPath, program + " is not an installed program.");
    app.arguments.assign(argv->begin() + 1, argv->end());
    app.name = entry->name.empty() ? stem(file) : entry->name;
    app.bundleId = stem(file);
    app.opened = true;
    app.location = shownPath;
    // Has to come last: the classes are derived from the executable and the bundle id set above.
    app.windowClasses = windowClassesOf(app, entry->windowClass);
    return app;
}

// app_path wins when both are given, and its ending decides how it is read: .app, .desktop, or
// else an executable file. The endings are compared case-sensitively.
Launchable resolveRequest(const MacLaunchRequest& request, const MacDesktop& desktop) {
    if (request.appPath) {
        const std::string& path = *request.appPath;
        if (path.ends_with(".app"))
            return fromBundle(path);
        if (path.ends_with(".desktop")) {
            std::error_code error;
            // Checked here so that a missing file is reported as mac_app_not_found; the entry
            // reader's failure would come out as launch_failed.
            if (!std::filesystem::exists(path, error))
                throw noAppAt(path);
            return fromDesktopEntry(path, path);
        }
        if (!isExecutableFile(path))
            throw ToolError("mac_app_not_found", path + " is not an executable or .app bundle.");
        // opened stays false, so a failed start passes on the spawn error unchanged.
        Launchable app;
        app.executable = path;
        app.name = std::filesystem::path(path).filename().string();
        return app;
    }
    if (request.bundleId) {
        const std::string& id = *request.bundleId;
        const std::optional<std::filesystem::path> file =
            findInstalledEntry(id, applicationFolders(desktop.environment));
        if (!file)
            throw ToolError("mac_app_not_found", "No installed app has the bundle id " + id + ".",
                            JSONValue::object({{"bundle_id", JSONValue(id)}}));
        Launchable app = fromDesktopEntry(*file, file->string());
        // The id as requested replaces the one taken from the file name, less a trailing
        // ".desktop" (8 characters): "org.xfce.mousepad.desktop" becomes "org.xfce.mousepad".
        app.bundleId = id.ends_with(".desktop") ? id.substr(0, id.size() - 8) : id;
        // The requested id may differ from the entry's file name, so the classes are derived again
        // and the new ones added. Those from the entry stay, as its stated window class is not
        // known here.
        for (const std::string& name : windowClassesOf(app, {}))
            if (std::find(app.windowClasses.begin(), app.windowClasses.end(), name) ==
                app.windowClasses.end())
                app.windowClasses.push_back(name);
        return app;
    }
    throw ToolError("bad_request",
                    "Give app_path (an .app or executable) or the bundle_id of an installed app.");
}

Launchable resolve(const MacLaunchRequest& request, const MacDesktop& desktop) {
    Launchable app = resolveRequest(request, desktop);
    // Desktop entries arrive with their classes; bundles and plain executables get theirs here.
    if (app.windowClasses.empty())
        app.windowClasses = windowClassesOf(app, {});
    return app;
}

// Callers dereference window.pid after this check, so the test for a pid must stay.
// Override-redirect windows, such as menus and tooltips, are left to popupFrames.
bool isCandidate(const DesktopWindow& window) {
    return window.pid && window.viewable && !window.hidden && !window.overrideRedirect &&
           !window.frame.isEmpty();
}

// The active one among the windows of a kind (main windows, or dialogs), else the largest.
std::optional<DesktopWindow> pickTargetWindow(const std::vector<DesktopWindow>& windows, bool dialogs,
                                              std::optional<WindowId> active) {
    std::optional<DesktopWindow> best;
    for (const DesktopWindow& window : windows) {
        if (window.dialog != dialogs)
            continue;
        if (active && window.id == *active)
            return window;
        // Compares areas, and strictly, so the first of equal windows wins: 800 by 600 (480000)
        // beats 1000 by 400 (400000).
        if (!best || window.frame.width * window.frame.height > best->frame.width * best->frame.height)
            best = window;
    }
    return best;
}

// Writes whole values without decimals and others with one, for error messages: 640 gives "640"
// and 12.34 gives "12.3".
std::string number(double value) {
    char text[32];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

// Adds defaults to a copy of the given environment. try_emplace leaves a variable that the caller
// set, even to an empty value, as it is.
std::map<std::string, std::string> launchEnvironment(const std::map<std::string, std::string>& given) {
    std::map<std::string, std::string> environment = given;
    // Qt apps export their interface to the accessibility bus only when asked.
    environment.try_emplace("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    if (given.contains("LANG")) {
        // An empty locale variable counts as unset, so the given LANG and LANGUAGE decide.
        environment.try_emplace("LC_ALL", "");
        environment.try_emplace("LC_MESSAGES", "");
    }
    return environment;
}

std::shared_ptr<MacTarget> MacTarget::launch(const MacLaunchRequest& request, const MacDesktop& desktop) {
    const Launchable app = resolve(request, desktop);
    std::vector<std::string> arguments = app.arguments;
    // The request's arguments follow the entry's own, so options from the Exec line stay in front.
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    // Comes before the spawn, so that accessibility has been started by the time the app looks for
    // it.
    desktop.startAccessibility();
    std::unique_ptr<ChildProcess> process;
    try {
        process = ChildProcess::spawn(app.executable, arguments, launchEnvironment(request.environment));
    } catch (const ToolError& error) {
        // A program named directly keeps its own error; one reached through a bundle or entry is
        // reported under the path the caller knows.
        if (!app.opened)
            throw;
        throw couldNotOpen(app.location, error.hint);
    }
    const auto pid = static_cast<std::int32_t>(process->pid());
    std::shared_ptr<MacTarget> target(
        new MacTarget(desktop, pid, app.name, app.bundleId, std::move(process)));
    // Must be set before the wait below, whose window search matches on these classes when the
    // started process has handed over.
    target->windowClasses_ = app.windowClasses;
    // Read before the process can end and be reaped (a single-instance app hands over at once).
    if (const std::optional<ProcessStat> stat = readProcessStat(pid))
        target->startTime_ = stat->startTime;
    target->reopenPanel_ = request.reopenPanel;
    if (request.waitForWindow)
        target->waitForWindow();
    return target;
}

MacTarget::MacTarget(const MacDesktop& desktop, std::int32_t pid, std::string name,
                     std::optional<std::string> bundleId, std::unique_ptr<ChildProcess> process)
    : desktop_(desktop),
      pid_(pid),
      name_(std::move(name)),
      bundleId_(std::move(bundleId)),
      process_(std::move(process)) {}

// An app we started and that still runs is ended with its target (ChildProcess reaps it), so that a
// failed launch or a replaced target leaves no stray copy of the app behind.
MacTarget::~MacTarget() = default;

// Looks at once, then after each pause. A failed desktop query counts as no window yet and is
// simply tried again. A window from outside our process tree makes its process the target.
void MacTarget::waitForWindow() {
    for (int check = 1; check <= firstWindowChecks; ++check) {
        if (const std::optional<DesktopWindow> found = window()) {
            // Found by its class: the process that shows it is the app now.
            if (found->pid && !ProcessTree().isWithin(*found->pid, pid_)) {
                const std::optional<ProcessStat> shown = readProcessStat(*found->pid);
                // Start times tell a hand-over to an older copy from a helper we caused: ours at
                // 5000 and the other at 1200 gives true, and terminate then leaves that copy
                // alone. If either time is unknown this is false.
                runningBefore_ = shown && startTime_ && shown->startTime < *startTime_;
                pid_ = *found->pid;
                // From here on process_ no longer stands for the app, so running checks and
                // signals go by pid_.
                adopted_ = true;
            }
            return;
        }
        desktop_.clock->sleep(std::chrono::duration<double>(firstWindowPause));
    }
    // Asked only after the wait has failed, to tell an app that lives in the menu bar from one
    // that showed nothing.
    JSONValue::Array items = desktop_.menuBarItemNames(pid_);
    if (!items.empty()) {
        throw ToolError("mac_no_window",
                        name_ +
                            " started without a window but has a menu bar item: it is a menu-bar app. Run "
                            "prepare_macos again with menu_bar: true to film its panel.",
                        JSONValue::object({{"menu_bar_items", JSONValue(std::move(items))}}));
    }
    throw ToolError("mac_no_window", name_ +
                                         " started but showed no window within 20 s (a launch dialog, or a "
                                         "window on another workspace?).");
}

// Sorts candidates into those of our process tree and those that match only by class, and returns
// one group, never a mix. The order of clientWindows is kept, which coveringDialog relies on to
// find the topmost dialog.
std::vector<DesktopWindow> MacTarget::ownWindows(DesktopConnection& connection) const {
    const ProcessTree tree;
    std::vector<DesktopWindow> mine;
    std::vector<DesktopWindow> ofClass;
    for (const DesktopWindow& window : connection.clientWindows()) {
        if (!isCandidate(window))
            continue;
        if (tree.isWithin(*window.pid, pid_))
            mine.push_back(window);
        else if (std::find(windowClasses_.begin(), windowClasses_.end(), lowered(window.windowClass)) !=
                 windowClasses_.end())
            ofClass.push_back(window);
    }
    // A class names every copy of the app: only once the started process has handed over (and
    // gone) is another process's window this app's.
    if (!mine.empty() || ofClass.empty() || adopted_ || (process_ && process_->isRunning()))
        return mine;
    return ofClass;
}

// A main window is preferred even when a dialog is active; a dialog is the target only if there is
// no main window. A desktop error reads as no window.
std::optional<DesktopWindow> MacTarget::window() const {
    try {
        std::unique_ptr<DesktopConnection> connection = desktop_.windows();
        const std::optional<WindowId> active = connection->activeWindow();
        const std::vector<DesktopWindow> windows = ownWindows(*connection);
        if (auto main = pickTargetWindow(windows, false, active))
            return main;
        return pickTargetWindow(windows, true, active);
    } catch (const DesktopError&) {
        return std::nullopt;
    }
}

// May differ from pid_ when a child process shows the window; without a window it falls back to
// pid_.
std::int32_t MacTarget::windowPid() const {
    const std::optional<DesktopWindow> found = window();
    return found && found->pid ? *found->pid : pid_;
}

std::optional<Rect> MacTarget::windowFrame() const {
    if (std::optional<DesktopWindow> found = window())
        return found->frame;
    return std::nullopt;
}

void MacTarget::setWindowSize(Size size) {
    // X sizes are 16-bit; a size outside them (or not a number) cannot be asked for.
    const auto sane = [](double value) { return std::isfinite(value) && value >= 1 && value <= 32767; };
    if (!sane(size.width) || !sane(size.height))
        return;
    const std::optional<DesktopWindow> found = window();
    if (!found)
        return;
    const Rect& frame = found->frame;
    // Keeps the position but holds the top left at 40 or more on both axes: a window at (10, 200)
    // is asked to go to (40, 200).
    desktop_.control->moveResize(
        found->id, Rect(std::max(40.0, frame.x), std::max(40.0, frame.y), size.width, size.height));
}

// Does its best and reports nothing: a panel that fails to reopen or own windows that fail to hide
// do not stop the activation.
void MacTarget::bringToFront() {
    if (reopenPanel_) {
        try {
            reopenPanel_();
        } catch (...) {
            // A panel that does not reopen is reported by the next snapshot, not here.
        }
    }
    try {
        desktop_.hideOwnWindows();
    } catch (...) {
    }
    const std::optional<DesktopWindow> found = window();
    if (!found)
        return;
    try {
        // When one of the app's dialogs is already active, activating the main window would take
        // the focus away from it.
        if (const std::optional<WindowId> active = desktop_.windows()->activeWindow();
            active && *active != found->id && isOwnDialog(*active))
            return;
    } catch (const DesktopError&) {
    }
    desktop_.control->activate(found->id);
    // The window manager activates asynchronously; keys sent before it has would go elsewhere. A
    // modal dialog over the window takes the activation in its place.
    for (int check = 0; check < 80; ++check) {
        try {
            const std::optional<WindowId> active = desktop_.windows()->activeWindow();
            if (active && (*active == found->id || isOwnDialog(*active)))
                return;
        } catch (const DesktopError&) {
            return;
        }
        // 80 pauses of 0.025 s give the window manager about 2 s; after that the method returns
        // without an error, whether or not the window became active.
        desktop_.clock->sleep(std::chrono::duration<double>(0.025));
    }
}

// False for a main window, for another app's window and when the desktop cannot be read.
bool MacTarget::isOwnDialog(WindowId id) const {
    try {
        std::unique_ptr<DesktopConnection> connection = desktop_.windows();
        for (const DesktopWindow& window : ownWindows(*connection))
            if (window.id == id)
                return window.dialog;
    } catch (const DesktopError&) {
    }
    return false;
}

std::optional<DesktopWindow> MacTarget::coveringDialog() const {
    try {
        std::unique_ptr<DesktopConnection> connection = desktop_.windows();
        const std::optional<WindowId> active = connection->activeWindow();
        const std::vector<DesktopWindow> windows = ownWindows(*connection);
        // Without a main window the dialog is itself the target window, so it covers nothing.
        if (!pickTargetWindow(windows, false, active))
            return std::nullopt;
        // Bottom to top: the last is the topmost.
        for (auto window = windows.rbegin(); window != windows.rend(); ++window)
            if (window->dialog && window->modal)
                return *window;
        // GTK 4 does not tell the window manager that its dialog is modal; the dialog has the focus.
        for (const DesktopWindow& window : windows)
            if (window.dialog && active && window.id == *active)
                return window;
    } catch (const DesktopError&) {
    }
    return std::nullopt;
}

// Lists menus and similar windows, which bypass the window manager. They are matched by process
// tree only, never by class.
std::vector<Rect> MacTarget::popupFrames() const {
    std::vector<Rect> frames;
    try {
        const ProcessTree tree;
        for (const DesktopWindow& window : desktop_.windows()->stackedWindows())
            if (window.overrideRedirect && window.viewable && window.pid && !window.frame.isEmpty() &&
                tree.isWithin(*window.pid, pid_))
                frames.push_back(window.frame);
    } catch (const DesktopError&) {
    }
    return frames;
}

// Moves dialogs that reach outside the main window back over it, then waits for the moves to show.
// The windows are read once up front, so all places are worked out from the same main frame.
void MacTarget::placeDialogs() {
    std::vector<DesktopWindow> windows;
    std::optional<WindowId> active;
    try {
        std::unique_ptr<DesktopConnection> connection = desktop_.windows();
        active = connection->activeWindow();
        windows = ownWindows(*connection);
    } catch (const DesktopError&) {
        return;
    }
    const std::optional<DesktopWindow> main = pickTargetWindow(windows, false, active);
    if (!main)
        return;
    std::vector<std::pair<WindowId, Rect>> asked;
    for (const DesktopWindow& dialog : windows) {
        if (!dialog.dialog)
            continue;
        bool shrink = false;
        {
            // The lock guards fitted_ alone and is released before the desktop is asked for
            // anything.
            std::lock_guard lock(fittedLock_);
            if (std::find(fitted_.begin(), fitted_.end(), dialog.id) == fitted_.end()) {
                shrink = true;
                // An oversized dialog is remembered so that it is asked to shrink only once. If it
                // keeps its size, later calls centre it as it is instead of asking again; one that
                // fits is not recorded and can still be shrunk if it grows.
                if (dialog.frame.width > main->frame.width || dialog.frame.height > main->frame.height)
                    fitted_.push_back(dialog.id);
            }
        }
        const Rect place = MacTargetGeometry::dialogPlace(dialog.frame, main->frame, shrink);
        if (place == dialog.frame)
            continue;
        desktop_.control->moveResize(dialog.id, place);
        asked.emplace_back(dialog.id, place);
    }
    // The window manager moves them asynchronously; a read before it has would list them where they
    // were. A dialog that keeps a larger size stands where its top left was asked.
    for (int check = 0; check < 20 && !asked.empty(); ++check) {
        // At most 20 pauses, about 0.5 s, and fewer once each dialog has arrived.
        desktop_.clock->sleep(std::chrono::duration<double>(0.025));
        try {
            std::unique_ptr<DesktopConnection> connection = desktop_.windows();
            const std::vector<DesktopWindow> now = connection->clientWindows();
            std::erase_if(asked, [&](const std::pair<WindowId, Rect>& wanted) {
                const auto found = std::find_if(now.begin(), now.end(), [&](const DesktopWindow& window) {
                    return window.id == wanted.first;
                });
                // A dialog closed in the meantime counts as done, otherwise the wait would run to
                // its end.
                return found == now.end() ||
                       (found->frame.x == wanted.second.x && found->frame.y == wanted.second.y);
            });
        } catch (const DesktopError&) {
            return;
        }
    }
}

// Our own child is asked through ChildProcess. An adopted process is not our child, so signal 0
// probes it without delivering anything; pid_ must be positive because kill() takes 0 and negative
// values as process groups.
bool MacTarget::isRunning() const {
    if (process_ && !adopted_)
        return process_->isRunning();
    return pid_ > 0 && ::kill(pid_, 0) == 0;
}

// Looks once more after the last pause, so 10 checks mean up to 11 looks within about 1 s.
bool MacTarget::waitUntilGone(int checks) {
    for (int check = 1; check <= checks; ++check) {
        if (!isRunning())
            return true;
        desktop_.clock->sleep(std::chrono::duration<double>(exitPause));
    }
    return !isRunning();
}

void MacTarget::terminate() {
    // A copy that ran before this launch was not started by it, so it is left open.
    if (runningBefore_ || !isRunning())
        return;
    // Politely first, so that the app leaves nothing behind; an app that asks about unsaved changes
    // (or ignores the request) is ended by signals after a moment.
    try {
        std::unique_ptr<DesktopConnection> connection = desktop_.windows();
        for (const DesktopWindow& window : ownWindows(*connection))
            desktop_.control->close(window.id);
    } catch (const DesktopError&) {
    }
    if (waitUntilGone(closeChecks))
        return;
    // After an adoption process_ still refers to the program we spawned, so the signal has to go
    // to pid_ to reach the app.
    const auto send = [this](int number) {
        if (process_ && !adopted_)
            process_->signal(number);
        else if (pid_ > 0)
            ::kill(pid_, number);
    };
    send(SIGTERM);
    if (waitUntilGone(termChecks))
        return;
    send(SIGKILL);
    waitUntilGone(killChecks);
}

// Turns a point relative to the window into a screen point: (10, 20) in a window at (100, 50)
// gives (110, 70). A point outside the window throws bad_request, so no click lands on another
// window by a wrong offset.
Point MacTargetGeometry::screenPoint(const Rect& windowFrame, Point relative, const std::string& name) {
    if (!Rect(0, 0, windowFrame.width, windowFrame.height).contains(relative)) {
        throw ToolError("bad_request", "The point (" + number(relative.x) + ", " + number(relative.y) +
                                           ") is outside " + name + "'s window (" +
                                           number(windowFrame.width) + "\u00d7" + number(windowFrame.height) +
                                           ").");
    }
    return Point{windowFrame.x + relative.x, windowFrame.y + relative.y};
}

Rect MacTargetGeometry::dialogPlace(const Rect& dialog, const Rect& window, bool shrink) {
    const bool within = dialog.x >= window.x && dialog.y >= window.y && dialog.maxX() <= window.maxX() &&
                        dialog.maxY() <= window.maxY();
    if (within)
        return dialog;
    // For a window at (100, 50) of 800 by 600 and a dialog of 1000 by 400, shrinking gives 800 by
    // 400 at (100, 150). Without shrinking the width stays 1000 and x becomes 100 + floor(-200 /
    // 2) = 0, so the dialog sticks out evenly on both sides.
    const double width = shrink ? std::min(dialog.width, window.width) : dialog.width;
    const double height = shrink ? std::min(dialog.height, window.height) : dialog.height;
    // Whole pixels: the window manager places windows on them.
    return Rect(window.x + std::floor((window.width - width) / 2),
                window.y + std::floor((window.height - height) / 2), width, height);
}

// Keeps a pointer to clock, so the clock must outlive the desktop and whatever uses it.
MacDesktop makeX11Desktop(const Clock& clock) {
    MacDesktop desktop;
    desktop.windows = [] { return connectX11(); };
    desktop.control = makeX11WindowControl();
    // Without X11 input the desktop is still usable for windows, so a null input takes its place
    // instead of failing the whole setup.
    try {
        desktop.input = makeX11Input(clock);
    } catch (const ToolError&) {
        desktop.input = makeNullInput();
    }
    desktop.clock = &clock;
    desktop.environment = processEnvironment();
    // Called for its effect only; the address it returns is dropped.
    desktop.startAccessibility = [] { AccessibilityBus::address(); };
    return desktop;
}

}  // namespace clipmoor
