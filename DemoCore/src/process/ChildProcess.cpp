#include "DemoCore/process/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "SpawnPlumbing.h"

namespace clipmoor {

std::unique_ptr<ChildProcess> ChildProcess::spawn(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& environmentOverlay) {
    SpawnPlumbing plumbing(executable, arguments, environmentOverlay);
    plumbing.openNullDevice(STDIN_FILENO, O_RDONLY);
    plumbing.openNullDevice(STDOUT_FILENO, O_WRONLY);
    plumbing.openNullDevice(STDERR_FILENO, O_WRONLY);
    return std::unique_ptr<ChildProcess>(new ChildProcess(plumbing.spawn()));
}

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

void ChildProcess::waitForExit() {
    if (reaped_)
        return;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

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
