#include "AppFeature/UpdateRelaunch.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "AppFeature/DiagnosticsLog.h"

namespace clipmoor {

UpdateRelaunch::UpdateRelaunch(Environment environment) : environment_(std::move(environment)) {}

void UpdateRelaunch::saveContext(bool background) {
    const bool windows = environment_.hasMainWindow && environment_.hasMainWindow();
    try {
        environment_.defaults.set(contextKey,
                                  JSONValue::object({{"at", iso8601Milliseconds(environment_.clock())},
                                                     {"background", background},
                                                     {"windows", windows}}));
    } catch (const std::exception&) {
        // Without a context the app comes back in the foreground with its windows: still usable.
    }
}

std::optional<UpdateRelaunch::Restore> UpdateRelaunch::restore() {
    auto stored = environment_.defaults.value(contextKey);
    if (!stored)
        return std::nullopt;
    try {
        environment_.defaults.remove(contextKey);
    } catch (const std::exception&) {
        // A context that cannot be removed is still used only while it is young.
    }
    const JSONValue* at = stored->get("at");
    auto savedAt = at && at->asString() ? parseISO8601(*at->asString()) : std::nullopt;
    if (!savedAt || environment_.clock() - *savedAt >= maxContextAge)
        return std::nullopt;
    const JSONValue* background = stored->get("background");
    const JSONValue* windows = stored->get("windows");
    Restore restore;
    restore.hide = background ? background->boolValue().value_or(false) : false;
    restore.closeWindows = !(windows ? windows->boolValue().value_or(true) : true);
    return restore;
}

std::vector<std::string> UpdateRelaunch::openCommand(const std::filesystem::path& bundle, bool background) {
    std::vector<std::string> argv{(bundle / "Contents" / "MacOS" / "Clipmoor").string()};
    if (background)
        argv.push_back("--background");
    return argv;
}

void UpdateRelaunch::relaunch(const std::filesystem::path& bundle, bool background) {
    if (environment_.spawn)
        environment_.spawn(environment_.pid, openCommand(bundle, background));
    if (environment_.terminate)
        environment_.terminate();
}

bool UpdateRelaunch::isValidlySigned(const std::filesystem::path& bundle) const {
    return environment_.isValidlySigned && environment_.isValidlySigned(bundle);
}

bool UpdateRelaunch::spawnAfterExit(std::int32_t pid, const std::vector<std::string>& argv) {
    if (argv.empty())
        return false;
    // Everything the child needs is made before fork: after it only async-signal-safe calls run.
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child > 0)
        return true;
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    ::close_range(3, ~0U, 0);
    const timespec pause{0, 200'000'000};
    // The app is this child's parent until it ends; then the child is re-parented. Unlike a signal
    // probe, this also ends the wait while the ended app waits to be reaped by whoever started it.
    while (::getppid() == pid)
        ::nanosleep(&pause, nullptr);
    ::execv(arguments[0], arguments.data());
    ::_exit(127);
}

}  // namespace clipmoor
