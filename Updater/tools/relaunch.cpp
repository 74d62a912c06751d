// clipmoor-relaunch PID EXECUTABLE
// Waits, detached, for process PID to end and then starts EXECUTABLE. Returns as soon as the
// detached copy is waiting: 0 then, 1 when PID cannot be watched, 2 on a usage error.
//
// The pidfd is opened before returning, while the caller (PID) still waits for this process, so a
// recycled process id can never be mistaken for the caller.

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

int watch(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void detachOutput() {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string_view text(argv[1]);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0)
        return 2;
    const int pidfd = watch(pid);
    if (pidfd < 0)
        return 1;

    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child > 0)
        return 0;

    // The detached copy: no terminal, no shared session, no pipes held open for the caller.
    ::setsid();
    detachOutput();
    pollfd watched{pidfd, POLLIN, 0};
    while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    char* const arguments[] = {argv[2], nullptr};
    ::execv(argv[2], arguments);
    return 127;
}
