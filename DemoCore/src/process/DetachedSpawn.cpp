#include "DemoCore/process/DetachedSpawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor {
namespace {

// What the detached side writes to the status pipe when a step fails.
enum class Step : int { setsid = 1, fork, streams, access, exec };

struct Report {
    Step step;
    int error;
};

const char* stepName(Step step) {
    switch (step) {
        case Step::setsid:
            return "setsid";
        case Step::fork:
            return "fork";
        case Step::streams:
            return "open /dev/null";
        case Step::access:
            return "access";
        case Step::exec:
            return "exec";
    }
    return "spawn";
}

// Where the status pipe and the pidfd sit in the detached process: above the standard streams,
// below everything that is closed.
constexpr int statusSlot = 3;
constexpr int pidfdSlot = 4;

[[noreturn]] void failStep(Step step) {
    const Report report{step, errno};
    ssize_t ignored = ::write(statusSlot, &report, sizeof report);
    static_cast<void>(ignored);
    ::_exit(127);
}

// The middle process and then the program; never returns. Without `detach` there is no middle
// process: the program itself is the caller's child. With `errorFile` its standard error goes there.
[[noreturn]] void runDetached(const char* program, char* const* argv, int statusEnd, int pidfd, bool detach,
                              const char* errorFile) {
    // Keep the two descriptors this side needs at fixed places, so that closing the rest is one
    // call. They are first moved out of the way, since either may sit at the other's place.
    const int status = ::fcntl(statusEnd, F_DUPFD, pidfdSlot + 1);
    const int watched = pidfd >= 0 ? ::fcntl(pidfd, F_DUPFD, pidfdSlot + 1) : -1;
    if (status < 0 || ::dup2(status, statusSlot) < 0)
        ::_exit(127);
    ::fcntl(statusSlot, F_SETFD, FD_CLOEXEC);
    if (pidfd >= 0 && (watched < 0 || ::dup2(watched, pidfdSlot) < 0))
        failStep(Step::streams);
    ::syscall(SYS_close_range, static_cast<unsigned>(pidfd >= 0 ? pidfdSlot + 1 : statusSlot + 1), ~0U, 0U);

    if (::setsid() < 0)
        failStep(Step::setsid);
    if (detach) {
        const pid_t grandchild = ::fork();
        if (grandchild < 0)
            failStep(Step::fork);
        if (grandchild > 0)
            ::_exit(0);  // the middle process ends at once; the program belongs to the system
    }

    const int null = ::open("/dev/null", O_RDWR);
    const int error = errorFile ? ::open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0600) : null;
    if (null < 0 || error < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0 ||
        ::dup2(error, STDERR_FILENO) < 0)
        failStep(Step::streams);
    if (null > STDERR_FILENO)
        ::close(null);
    if (error != null && error > STDERR_FILENO)
        ::close(error);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (pidfd >= 0) {
        if (::access(program, X_OK) != 0)
            failStep(Step::access);
        // Nothing more to report before the wait: let the caller go (it may be the awaited process).
        ::close(statusSlot);
        pollfd watched{pidfdSlot, POLLIN, 0};
        while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(pidfdSlot);
        ::execv(program, argv);
        ::_exit(127);
    }
    ::execv(program, argv);
    failStep(Step::exec);
}

// The program and its arguments as exec wants them; made before fork, since the child may not allocate.
struct ArgumentArray {
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    ArgumentArray(const std::string& program, const std::vector<std::string>& arguments) : strings{program} {
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        for (auto& argument : strings)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
    }
};

// The status pipe's read end after the writer closed its copy: a report is a step that failed
// before exec (the pipe closes at exec).
std::optional<Report> readReport(const FileDescriptor& readEnd) {
    Report report{};
    ssize_t count;
    do {
        count = ::read(readEnd.get(), &report, sizeof report);
    } while (count < 0 && errno == EINTR);
    if (count == static_cast<ssize_t>(sizeof report))
        return report;
    return std::nullopt;
}

}  // namespace

SpawnError::SpawnError(const std::string& program, const std::string& step, int code)
    : std::system_error(code, std::generic_category(), "could not start " + program + " (" + step + ")"),
      step_(step) {}

void spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const DetachedSpawnOptions& options) {
    // Everything the child needs is made before fork.
    ArgumentArray argv(program, arguments);

    FileDescriptor pidfd;
    if (options.afterExitOf) {
        pidfd = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, *options.afterExitOf, 0)));
        if (!pidfd)
            throw SpawnError(program, "pidfd", errno);
        ::fcntl(pidfd.get(), F_SETFD, FD_CLOEXEC);
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw SpawnError(program, "pipe", errno);
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);

    const pid_t middle = ::fork();
    if (middle < 0)
        throw SpawnError(program, "fork", errno);
    if (middle == 0)
        runDetached(program.c_str(), argv.pointers.data(), writeEnd.get(), pidfd.get(), true, nullptr);

    writeEnd.reset();
    pidfd.reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (const auto report = readReport(readEnd))
        throw SpawnError(program, stepName(report->step), report->error);
    // A middle process that ended without a word failed before it could report.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw SpawnError(program, "detach", ECHILD);
}

pid_t spawnInSession(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& errorFile) {
    ArgumentArray argv(program, arguments);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw SpawnError(program, "pipe", errno);
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    const pid_t child = ::fork();
    if (child < 0)
        throw SpawnError(program, "fork", errno);
    if (child == 0)
        runDetached(program.c_str(), argv.pointers.data(), writeEnd.get(), -1, false, errorFile.c_str());

    writeEnd.reset();
    if (const auto report = readReport(readEnd)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw SpawnError(program, stepName(report->step), report->error);
    }
    return child;
}

}  // namespace clipmoor
