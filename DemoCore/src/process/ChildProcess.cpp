/*
 * Starts a child process with its standard streams on the null device, or with its errors on a
 * pipe, and later signals and reaps it. isRunning and waitForExit collect the exit status through
 * waitpid and set reaped_. From then on no signal is sent, because the system may give the pid to
 * another process. end and the destructor both go from SIGTERM through a grace period to SIGKILL.
 */
#include "DemoCore/process/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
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

std::unique_ptr<ChildProcess> ChildProcess::spawn(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& environmentOverlay, FileDescriptor& errorReader) {
    int ends[2];
    // O_CLOEXEC keeps both ends out of other programs started meanwhile; the child gets the write
    // end as its standard error through duplicate.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throwStartFailure(executable, std::strerror(errno));
    FileDescriptor reader(ends[0]);
    FileDescriptor writer(ends[1]);
    SpawnPlumbing plumbing(executable, arguments, environmentOverlay);
    plumbing.openNullDevice(STDIN_FILENO, O_RDONLY);
    plumbing.openNullDevice(STDOUT_FILENO, O_WRONLY);
    plumbing.duplicate(writer.get(), STDERR_FILENO);
    auto child = std::unique_ptr<ChildProcess>(new ChildProcess(plumbing.spawn()));
    // Set only once the child exists, so a failed start leaves the caller's descriptor as it was.
    errorReader = std::move(reader);
    return child;
}

void ChildProcess::noteStatus(int status) {
    if (WIFEXITED(status))
        exitStatus_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exitStatus_ = 128 + WTERMSIG(status);
}

void ChildProcess::signal(int number) {
    if (reaped_)
        return;
    // Once only: a tool may take a second interrupt as "abort now" (ffmpeg drops the movie's index).
    if (::kill(-pid_, number) != 0)
        ::kill(pid_, number);
}

void ChildProcess::end(double graceSeconds) {
    if (!isRunning())
        return;
    terminate();
    // A negative grace counts as 0, so a child still running is killed right after SIGTERM.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, graceSeconds));
    while (isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (isRunning()) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }
    waitForExit();
}

bool ChildProcess::isRunning() {
    if (reaped_)
        return false;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child has not changed state. An error such as ECHILD counts as
    // ended, but leaves exitStatus_ unset by this call.
    if (result == 0)
        return true;
    if (result == pid_)
        noteStatus(status);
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
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result == pid_)
        noteStatus(status);
    reaped_ = true;
}

ChildProcess::~ChildProcess() {
    if (!isRunning())
        return;
    // The grace is at most about 200 sleeps of 10 ms, so 2 seconds, and ends early once isRunning
    // has reaped the child.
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
