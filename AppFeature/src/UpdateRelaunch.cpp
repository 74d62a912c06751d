/*
 * Carries the app across a relaunch. Before quitting, saveContext stores the time, whether to come
 * back in the background and whether a main window was open; restore reads that record once in the
 * next run. relaunch starts a helper that waits for this process to exit and then ends the
 * process.
 */
#include "AppFeature/UpdateRelaunch.h"

#include <ctime>

#include "AppFeature/DiagnosticsLog.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/process/DetachedSpawn.h"
#include "Identity/BundleLayout.h"

namespace clipmoor {

UpdateRelaunch::UpdateRelaunch(Environment environment) : environment_(std::move(environment)) {}

void UpdateRelaunch::saveContext(bool background) {
    // Without a hasMainWindow callback this is false, and restore then asks for closed windows.
    const bool windows = environment_.hasMainWindow && environment_.hasMainWindow();
    try {
        environment_.defaults.set(contextKey,
                                  JSONValue::object({{"at", iso8601Milliseconds(environment_.clock.now())},
                                                     {"background", background},
                                                     {"windows", windows}}));
    } catch (const std::exception&) {
        // Without a context the app comes back in the foreground with its windows: still usable.
    }
}

// Gives the saved context once, or nothing when it is missing, undated or too old. A record with
// background true and windows false gives hide and closeWindows both true.
std::optional<UpdateRelaunch::Restore> UpdateRelaunch::restore() {
    auto stored = environment_.defaults.value(contextKey);
    if (!stored)
        return std::nullopt;
    try {
        // Removed before it is judged, so a stale record does not linger for later launches.
        environment_.defaults.remove(contextKey);
    } catch (const std::exception&) {
        // A context that cannot be removed is still used only while it is young.
    }
    const JSONValue* at = stored->get("at");
    auto savedAt = at && at->asString() ? parseDateTime(*at->asString()) : std::nullopt;
    if (!savedAt || environment_.clock.now() - *savedAt >= maxContextAge)
        return std::nullopt;
    const JSONValue* background = stored->get("background");
    const JSONValue* windows = stored->get("windows");
    Restore restore;
    // Missing or non-boolean members fall back to a normal launch: not hidden, windows kept.
    restore.hide = background ? background->boolValue().value_or(false) : false;
    restore.closeWindows = !(windows ? windows->boolValue().value_or(true) : true);
    return restore;
}

std::vector<std::string> UpdateRelaunch::openCommand(const std::filesystem::path& bundle, bool background) {
    std::vector<std::string> argv{BundleLayout::appExecutable(bundle).string()};
    if (background)
        argv.push_back("--background");
    return argv;
}

// The spawn must come first: after terminate nothing would be left to start the new copy.
void UpdateRelaunch::relaunch(const std::filesystem::path& bundle, bool background) {
    if (environment_.spawn)
        environment_.spawn(environment_.pid, openCommand(bundle, background));
    if (environment_.terminate)
        environment_.terminate();
}

bool UpdateRelaunch::isValidlySigned(const std::filesystem::path& bundle) const {
    // Without a checker no bundle counts as signed.
    return environment_.isValidlySigned && environment_.isValidlySigned(bundle);
}

bool UpdateRelaunch::spawnAfterExit(std::int32_t pid, const std::vector<std::string>& argv) {
    // Guards front() and begin() + 1 below, which need at least one element.
    if (argv.empty())
        return false;
    try {
        spawnDetached(argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()),
                      DetachedSpawnOptions{.afterExitOf = pid});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace clipmoor
