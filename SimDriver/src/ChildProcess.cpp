/*
 * Starts a child process in its own process group and makes sure it is reaped. Once spawned, the
 * child is polled, asked to end or waited for, and destroying the object ends one that still runs.
 * These steps share the `reaped_` flag: after it is set no more signals are sent, because the
 * system may give the pid to another process.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "DemoCore/errors/ToolError.h"

extern char** environ;

namespace clipmoor {

std::unique_ptr<ChildProcess> ChildProcess::spawn(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& environmentOverlay) {
    // Inherited variables that the overlay names are left out before it is appended, so each
    // overlay name occurs once, with the overlay's value.
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        std::string name = text.substr(0, text.find('='));
        if (environmentOverlay.count(name) == 0)
            environment.push_back(std::move(text));
    }
    for (const auto& [name, value] : environmentOverlay)
        environment.push_back(name + "=" + value);

    std::vector<char*> argv;
    std::string program = executable;
    argv.push_back(program.data());
    // posix_spawn takes non-const pointers, hence the copies. `copies`, `environment` and
    // `program` must stay unchanged until the spawn, as the pointer arrays refer to their
    // characters.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals would be inherited by the child; the empty mask and default
    // actions let SIGTERM and SIGINT reach it normally.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 makes the child the leader of a new group whose id is its pid, so signalling -pid_
    // also reaches its helpers.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // The error is the return value, not errno, and PATH is not searched.
    const int code = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (code != 0) {
        throw ToolError(std::string(codes::commandFailed),
                        executable + " could not start: " + std::strerror(code));
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

// Not a pure query: it reaps a child that has exited. Any waitpid error other than an interruption
// also counts as gone.
bool ChildProcess::isRunning() {
    if (reaped_)
        return false;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return true;
    reaped_ = true;  // exited and reaped now (or already gone)
    return false;
}

void ChildProcess::terminate() {
    if (reaped_)
        return;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
}

// Blocks without a limit, so the destructor calls it only after SIGKILL.
void ChildProcess::waitForExit() {
    if (reaped_)
        return;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

// Can block for about two seconds: up to 200 checks, 10 ms apart, before SIGKILL.
ChildProcess::~ChildProcess() {
    if (!isRunning())
        return;
    terminate();
    // A broker that ignores SIGTERM is killed after a short grace, and reaped either way.
    for (int i = 0; i < 200 && isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (isRunning()) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        waitForExit();
    }
}

}  // namespace clipmoor
