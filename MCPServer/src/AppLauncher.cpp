#include "MCPServer/AppLauncher.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace clipmoor {
namespace {

// Only async-signal-safe calls between fork and exec: the server may have other threads.
[[noreturn]] void runDetached(const char* program, char* const* argv, int errorPipe) {
    if (::setsid() < 0 || ::fork() != 0)
        ::_exit(0);  // the middle process ends at once; the grandchild belongs to the system
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    // Nothing of the server's stays open in the app but the error pipe at 3 (closed on exec).
    ::syscall(SYS_close_range, 4U, ~0U, 0U);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaults, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(program, argv);
    int code = errno;
    ::write(errorPipe, &code, sizeof code);
    ::_exit(127);
}

}  // namespace

LaunchError::LaunchError(const std::filesystem::path& program, int code)
    : std::system_error(code, std::generic_category(), "could not start " + program.string()) {}

void DetachedAppLauncher::launch(const std::filesystem::path& bundle) {
    start((bundle / appExecutable).string(), {backgroundFlag});
}

void DetachedAppLauncher::start(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw LaunchError(program, errno);
    pid_t middle = ::fork();
    if (middle < 0) {
        int code = errno;
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw LaunchError(program, code);
    }
    if (middle == 0) {
        ::close(pipeEnds[0]);
        // Keep the write end at descriptor 3 so that it survives the closing of the others.
        if (pipeEnds[1] != 3) {
            ::dup3(pipeEnds[1], 3, O_CLOEXEC);
            ::close(pipeEnds[1]);
        }
        runDetached(program.c_str(), pointers.data(), 3);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t count;
    do {
        count = ::read(pipeEnds[0], &code, sizeof code);
    } while (count < 0 && errno == EINTR);
    ::close(pipeEnds[0]);
    if (count == static_cast<ssize_t>(sizeof code))
        throw LaunchError(program, code);
}

}  // namespace clipmoor
