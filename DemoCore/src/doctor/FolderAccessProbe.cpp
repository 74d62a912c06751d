/*
 * Finds out whether a folder can be read without letting the caller hang on a drive that does not
 * answer. check reduces a path to an existing folder, looks for an earlier success, and otherwise
 * runs the probe on a detached thread and waits for a limited time. Concurrent checks of one
 * folder share a single Outcome through the in-flight map, while State remembers folders that were
 * read. A timeout becomes promptError and a refusal deniedError. Paths are standardized first,
 * since the comparisons work on plain text.
 */
#include "DemoCore/doctor/FolderAccessProbe.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "DemoCore/process/ShellQuote.h"
#include "DemoCore/process/Threads.h"

namespace clipmoor {

// The result of one probe, shared by the probe and every check waiting for it.
struct FolderAccess::Outcome {
    // Guards done and value. A waiter holds it while testing done, so the worker's notification
    // cannot slip in between the test and the wait.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    // An errno value, with 0 for success; it has a meaning only once done is true.
    int value = 0;
};

// Shared with the workers, which may outlive the FolderAccess that started them.
struct FolderAccess::State {
    // Guards both containers below. It is never held while a probe runs, so a stuck folder does
    // not block checks of other folders.
    std::mutex lock;
    // Standardized folders whose probe returned 0. Nothing removes an entry, so a success is
    // remembered for as long as this State lives.
    std::set<std::string> readable;
    // Holds the running probe of a folder. The worker erases its entry when it ends, so a failed
    // folder is probed afresh by the next check.
    std::map<std::string, std::shared_ptr<Outcome>> inFlight;
};

namespace {

constexpr std::string_view promptArea = "this folder";
constexpr std::string_view deniedArea = "this folder";
// A wait that long means "until the probe answers"; it keeps the deadline arithmetic in range.
constexpr std::chrono::hours longestWait{24};

std::string joined(std::string_view base, std::string_view name) {
    std::string out(base);
    // Adds a slash only where one is needed: "/" and "Desktop" give "/Desktop", not "//Desktop".
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

bool isSameOrBelow(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder))
        return false;
    // The prefix must end at a path boundary. For the folder "/a/b", "/a/b/c" has a slash at index
    // 4 and matches, while "/a/bc" has a "c" there and does not.
    return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

bool exists(const std::string& path) {
    struct stat info {};
    // Any stat failure counts as absent, including a parent that may not be searched; check then
    // climbs to a folder it can see.
    return ::stat(path.c_str(), &info) == 0;
}

std::string parent(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a" and "/a" gives "/". The result shrinks until it is the root, which is what
    // ends the loop in check.
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

JSONValue folderDetails(const std::string& folder, const std::optional<std::string>& area) {
    return JSONValue::object({{"folder", JSONValue(folder)}, {"area", JSONValue(area)}});
}

}  // namespace

// Returns 0 or the errno of opendir. Opening is enough to test read permission, so no entries are
// read.
int FolderAccess::openDirectory(const std::string& path) {
    DIR* directory = ::opendir(path.c_str());
    if (!directory)
        return errno;
    ::closedir(directory);
    return 0;
}

FolderAccess::FolderAccess(Probe probe, std::string home)
    : probe_(std::move(probe)), home_(standardized(home)), state_(std::make_shared<State>()) {}

// Makes a path absolute and normalizes it as text: symbolic links are not resolved and the path
// need not exist. "/a/x/../b/" becomes "/a/b".
std::string FolderAccess::standardized(std::string_view path) {
    std::filesystem::path value{std::string(path)};
    if (value.is_relative()) {
        std::error_code error;
        std::filesystem::path here = std::filesystem::current_path(error);
        // If the working directory cannot be read, a relative path is taken from the root, so the
        // result is absolute either way.
        value = (error ? std::filesystem::path("/") : here) / value;
    }
    std::string out = value.lexically_normal().string();
    // Normalization keeps a trailing slash, which would make "/a/b/" and "/a/b" two different keys
    // in State. The size test leaves the root itself intact.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out.empty() ? "/" : out;
}

// A HOME that is set and not empty wins over the user database; if neither gives a folder, the
// root is returned.
std::string FolderAccess::currentHome() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return standardized(home);
    // The strings that entry points to are stored in this buffer, so it must live until
    // standardized has copied pw_dir.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return standardized(found->pw_dir);
    }
    return "/";
}

// Classifies by path text alone, without touching the disk, so it can also be called for a folder
// that hangs. Returns nullopt for a path outside the listed areas.
std::optional<std::string> FolderAccess::protectedArea(std::string_view path, std::string_view home) {
    const std::string folder = standardized(path);
    const std::string homeFolder = standardized(home);
    for (std::string_view name : {"Desktop", "Documents", "Downloads"}) {
        if (isSameOrBelow(folder, joined(homeFolder, name)))
            return std::string(name);
    }
    if (folder.starts_with(joined(homeFolder, "Library/Mobile Documents")))
        return "iCloud Drive";
    if (folder.starts_with("/Volumes/"))
        return "a removable or network volume";
    return std::nullopt;
}

std::string FolderAccess::describe(std::string_view path) const {
    std::string folder = standardized(path);
    if (auto area = protectedArea(folder, home_))
        return folder + " (in " + *area + ")";
    return folder;
}

// A readable folder vouches for what lies below it, but only within the same protected area. After
// a success on the home folder, a subfolder "src" counts as known, while "Documents" does not,
// because its area differs from the home folder's.
bool FolderAccess::isKnownReadable(std::string_view path) const {
    const std::string folder = standardized(path);
    const auto area = protectedArea(folder, home_);
    std::lock_guard guard(state_->lock);
    return std::any_of(state_->readable.begin(), state_->readable.end(), [&](const std::string& member) {
        return isSameOrBelow(folder, member) && protectedArea(member, home_) == area;
    });
}

ToolError FolderAccess::deniedError(std::string_view folder) const {
    const std::string path = standardized(folder);
    const auto area = protectedArea(path, home_);
    // A folder outside the protected areas has no name of its own, so the sentences fall back to a
    // general phrase, while the details keep the area empty.
    const std::string a = area ? *area : std::string(deniedArea);
    return ToolError(
        "folder_access_denied",
        "Clipmoor may not read " + describe(path) + ": the permissions of " + a + " deny this user access.",
        ToolError::Advice{
            .fix =
                std::vector<FixStep>{
                    FixStep::shell("See who owns the folder and what it allows.",
                                   "ls -ld " + ShellQuote::word(path).value_or("''")),
                    FixStep::askUser("Ask the user to give their account read access to " + a +
                                     " (chmod u+rx, or ask its owner), then tell you."),
                    FixStep::info("Or work from a folder this user owns (e.g. ~/Developer)."),
                },
            .retryable = true,
            .needsUser = true,
            .tellUser = "Clipmoor is not allowed to read " + a +
                        ": your account has no access to it. Please give it read access (for example chmod "
                        "u+rx on it) or move the project to a folder you own, then tell me.",
            .details = folderDetails(path, area),
        });
}

// Built when the wait ran out, not when the probe failed. The worker keeps running, so a retry
// either joins it or finds the folder already remembered as readable.
ToolError FolderAccess::promptError(std::string_view folder) const {
    const std::string path = standardized(folder);
    const auto area = protectedArea(path, home_);
    const std::string a = area ? *area : std::string(promptArea);
    return ToolError(
        "folder_access_prompt",
        "Reading " + describe(path) +
            " did not finish in time (a slow or disconnected network or removable drive?): the call cannot "
            "continue until it answers.",
        ToolError::Advice{
            .fix =
                std::vector<FixStep>{
                    FixStep::askUser("Ask the user whether " + a +
                                     " sits on a network or removable drive that is slow or gone, and to "
                                     "reconnect it."),
                    FixStep::wait("Then retry the same call; Clipmoor remembers a folder once it answered."),
                    FixStep::info("To avoid it, keep projects on a local disk (e.g. ~/Developer)."),
                },
            .retryable = true,
            .retryAfterMs = 5000,
            .needsUser = true,
            .tellUser =
                "Clipmoor is waiting for files in " + a +
                ", which do not answer (a slow or disconnected drive?). Please check that drive, then "
                "tell me.",
            .details = folderDetails(path, area),
        });
}

// Returns nullopt when nothing speaks against reading the path, otherwise the error to report. The
// caller is held for at most the timeout, apart from the stat calls that look for an existing
// folder.
std::optional<ToolError> FolderAccess::check(std::string_view path, std::chrono::duration<double> timeout) {
    std::string folder = standardized(path);
    // A path that does not exist yet is judged by its nearest existing ancestor: for "/a/new/file"
    // with only "/a" present, "/a" is probed.
    while (folder != "/" && !exists(folder))
        folder = parent(folder);
    if (isKnownReadable(folder))
        return std::nullopt;

    std::shared_ptr<Outcome> outcome;
    {
        std::lock_guard guard(state_->lock);
        // Inserts an empty pointer when the folder has no running probe, so one lookup under the
        // lock decides who starts the worker and who just waits.
        auto& running = state_->inFlight[folder];
        if (!running) {
            running = std::make_shared<Outcome>();
            try {
                // The worker owns what it touches: a probe stuck in a system dialog may outlive this object.
                startThread([state = state_, result = running, probe = probe_, folder] {
                    // Stands for a probe that threw. It is neither 0 nor a permission error, so
                    // the folder is not remembered and check does not report a denial.
                    int value = EIO;
                    try {
                        value = probe(folder);
                    } catch (...) {
                        // A probe that fails in itself says nothing about the folder.
                    }
                    {
                        // State is updated before the waiters are woken, so a caller that returns
                        // from check with a success finds the folder known on its next call.
                        std::lock_guard stateGuard(state->lock);
                        state->inFlight.erase(folder);
                        if (value == 0)
                            state->readable.insert(folder);
                    }
                    {
                        std::lock_guard resultGuard(result->lock);
                        result->value = value;
                        result->done = true;
                    }
                    result->finished.notify_all();
                }).detach();
            } catch (const std::system_error& error) {
                // Without this, later checks would find an Outcome that no worker will ever
                // finish, and each would wait out its full timeout.
                state_->inFlight.erase(folder);
                return ToolError("internal",
                                 "Could not start the check of " + describe(folder) + ": " + error.what());
            }
        }
        // Copied while the lock is held: once it is released, the worker may erase the map entry
        // that running refers to.
        outcome = running;
    }

    // A zero or negative timeout stays at zero, and the wait below then tests done once and
    // returns at once.
    auto wait = std::chrono::duration<double>::zero();
    if (timeout > wait)
        wait = std::min(timeout, std::chrono::duration<double>(longestWait));
    std::unique_lock guard(outcome->lock);
    // The predicate covers a probe that finished before the wait began as well as spurious
    // wakeups.
    if (!outcome->finished.wait_for(guard, std::chrono::duration_cast<std::chrono::nanoseconds>(wait),
                                    [&] { return outcome->done; })) {
        return promptError(folder);
    }
    // Only a refusal counts as denied. Other errors, such as ENOTDIR for a plain file, end as
    // nullopt and are left to the caller's own read.
    if (outcome->value == EACCES || outcome->value == EPERM)
        return deniedError(folder);
    return std::nullopt;
}

}  // namespace clipmoor
