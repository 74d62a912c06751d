/*
 * Gathers what posix_spawn needs, then starts the child. The constructor copies the texts and sets
 * the attributes; the calls after it queue descriptor and directory steps, which the child carries
 * out in the order they were added. This process's own descriptors and directory stay untouched.
 * spawn comes last and turns a reported error into an exception.
 */
#include "SpawnPlumbing.h"

#include <signal.h>

#include <cstring>
#include <string_view>

#include "DemoCore/errors/ToolError.h"

extern char** environ;

namespace clipmoor {
namespace {

// Inherited entries that `extra` overrides are left out, so no name appears twice: A=1 and B=2
// with an extra B=3 give A=1 and B=3.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        if (!extra.contains(std::string(name)))
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : extra)
        entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive them unchanged.
std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

void throwStartFailure(const std::string& executable, const std::string& reason) {
    throw ToolError(std::string(codes::commandFailed), executable + " could not start: " + reason);
}

SpawnPlumbing::SpawnPlumbing(const std::string& executable, const std::vector<std::string>& arguments,
                             const std::optional<std::map<std::string, std::string>>& environment)
    : executable_(executable) {
    argvTexts_.reserve(arguments.size() + 1);
    argvTexts_.push_back(executable);
    argvTexts_.insert(argvTexts_.end(), arguments.begin(), arguments.end());
    if (environment) {
        environmentTexts_ = mergedEnvironment(*environment);
        // A flag, since an empty merged environment is still one to pass on, unlike none given.
        ownEnvironment_ = true;
    }
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    sigset_t everySignal;
    sigfillset(&everySignal);
    // The handling of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set.
    sigdelset(&everySignal, SIGKILL);
    sigdelset(&everySignal, SIGSTOP);
    sigset_t noSignal;
    sigemptyset(&noSignal);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Group 0 means a new group whose id is the child's pid; this is what lets the runner signal
    // the group with -pid.
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setsigdefault(&attributes_, &everySignal);
    posix_spawnattr_setsigmask(&attributes_, &noSignal);
}

SpawnPlumbing::~SpawnPlumbing() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
}

void SpawnPlumbing::duplicate(int source, int target) {
    // The copy made in the child does not inherit close-on-exec, so it survives into the program.
    posix_spawn_file_actions_adddup2(&actions_, source, target);
}

void SpawnPlumbing::openNullDevice(int target, int flags) {
    posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", flags, 0);
}

void SpawnPlumbing::changeDirectory(const std::string& directory) {
    posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str());
}

pid_t SpawnPlumbing::spawn() {
    std::vector<char*> argv = nullTerminated(argvTexts_);
    std::vector<char*> envp;
    if (ownEnvironment_)
        envp = nullTerminated(environmentTexts_);
    pid_t pid = 0;
    // posix_spawn returns its error number directly and does not report it through errno.
    const int error = ::posix_spawn(&pid, executable_.c_str(), &actions_, &attributes_, argv.data(),
                                    ownEnvironment_ ? envp.data() : environ);
    if (error != 0)
        throwStartFailure(executable_, std::strerror(error));
    return pid;
}

}  // namespace clipmoor
