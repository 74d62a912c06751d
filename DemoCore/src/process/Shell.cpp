/*
 * Runs a program to its end while feeding its input and collecting both output streams, and finds
 * programs by name. One poll loop in run moves all the bytes, notes the child's exit and enforces
 * the time-out. A helper thread waits for the child and writes a byte to a pipe, so the loop can
 * sleep on descriptors alone. The ended child stays a zombie until ChildReaper's destructor
 * collects it, which keeps the group id valid for every signal sent before. runChecked builds on
 * run and turns an unsuccessful result into an exception.
 */
#include "DemoCore/process/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "DemoCore/errors/DiagnosticText.h"
#include "DemoCore/process/FileDescriptor.h"
#include "DemoCore/process/Threads.h"
#include "DemoCore/text/TrimmedText.h"
#include "DemoCore/text/UnicodeText.h"
#include "SpawnPlumbing.h"

namespace clipmoor {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// Both ends close on exec, so no other child started meanwhile inherits them; they are kept above
// the standard descriptors so that moving them onto 0, 1 and 2 in the child always clears that flag.
Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    // Owned from here on, so a failing fcntl below leaks neither end.
    Pipe pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
    for (FileDescriptor* end : {&pipe.read, &pipe.write}) {
        if (end->get() > STDERR_FILENO)
            continue;
        // With standard input closed, pipe2 may hand out 0; F_DUPFD_CLOEXEC then picks the lowest
        // free number from 3 upward and keeps the close-on-exec flag.
        int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0)
            throw std::system_error(errno, std::generic_category(), "fcntl");
        *end = FileDescriptor(moved);
    }
    return pipe;
}

// F_SETFL replaces the whole set of status flags, so the present ones are read first. The two ends
// of a pipe have separate flags: the child's end stays blocking.
void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Writing to a pipe whose reader has gone raises SIGPIPE. It is blocked around the write, and the
// one the write raised is taken back, so the calling program never dies of a child's early exit.
ssize_t writeWithoutBrokenPipeSignal(int fd, const char* bytes, std::size_t count) {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending is not ours to take back. Standard signals do not queue,
    // so one raised by the write would merge with it.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t written = ::write(fd, bytes, count);
    // The caller decides by errno, which the signal calls below could overwrite.
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !wasPending) {
        // The zero time-out makes this collect the signal without ever sleeping.
        const timespec noWait{0, 0};
        sigtimedwait(&brokenPipe, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
}

// Learns that the child has ended without reaping it: while the child is a zombie its pid, and
// with it the process group id, cannot be reused, so signalling the group stays safe until the
// run reaps it as its very last step.
class ExitWatcher {
  public:
    // The thread starts in the body, after the pid and pipe it uses have been set. It holds
    // `this`, hence no copies.
    explicit ExitWatcher(pid_t pid) : pid_(pid), pipe_(makePipe()) {
        thread_ = startThread([this] { watch(); });
    }
    ExitWatcher(const ExitWatcher&) = delete;
    ExitWatcher& operator=(const ExitWatcher&) = delete;
    // Blocks until the child has ended, so whoever destroys a watcher early must kill the child
    // first.
    ~ExitWatcher() {
        if (thread_.joinable())
            thread_.join();
    }

    int notificationDescriptor() const { return pipe_.read.get(); }
    // How the child ended (or why that could not be learnt); waits until it has ended.
    const siginfo_t& info() {
        if (thread_.joinable())
            thread_.join();
        return info_;
    }
    int waitError() {
        if (thread_.joinable())
            thread_.join();
        return waitError_;
    }

  private:
    // Runs on the helper thread. It writes info_ and waitError_ without a lock, because both
    // accessors join the thread before reading them.
    void watch() {
        std::memset(&info_, 0, sizeof info_);
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info_, WEXITED | WNOWAIT) != 0) {
            if (errno != EINTR) {
                waitError_ = errno;
                break;
            }
        }
        // Sent after a failed wait too, otherwise the poll loop would never learn that watching is
        // over. The value is irrelevant; only readability counts.
        char byte = 1;
        while (::write(pipe_.write.get(), &byte, 1) < 0 && errno == EINTR) {
        }
    }

    pid_t pid_;
    Pipe pipe_;
    siginfo_t info_{};
    int waitError_ = 0;
    std::thread thread_;
};

// Ends the child however the run is left: a run that did not finish normally kills the group
// first, and the child is always reaped.
class ChildReaper {
  public:
    explicit ChildReaper(pid_t pid) : pid_(pid) {}
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;
    // The order matters: the kill lets the watcher's thread return, resetting the watcher joins
    // it, and only then is the child reaped. Reaping first would free the pid while the thread may
    // still be waiting on it.
    ~ChildReaper() {
        if (!finished_)
            ::kill(-pid_, SIGKILL);
        watcher_.reset();
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Separate from the constructor, so that the child already has its reaper if the thread cannot
    // be started. Must come before watcher().
    void startWatching() { watcher_.emplace(pid_); }
    ExitWatcher& watcher() { return *watcher_; }
    void markFinished() { finished_ = true; }

  private:
    pid_t pid_;
    // Stays false when run is left by an exception before its loop has finished; the destructor
    // then kills the group.
    bool finished_ = false;
    std::optional<ExitWatcher> watcher_;
};

// One output stream of the child; a closed descriptor means that nothing more will be read.
struct Output {
    FileDescriptor fd;
    std::string bytes;
};

// Reads what is available now; false once the stream has ended or failed.
bool drain(Output& output) {
    std::array<char, 65536> chunk;
    for (;;) {
        ssize_t count = ::read(output.fd.get(), chunk.data(), chunk.size());
        if (count > 0) {
            output.bytes.append(chunk.data(), static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Needs a non-blocking descriptor: this is how the loop learns that the pipe is empty for
        // now.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // End of file (0) and a real error end the same way; closing is what lets the loop in run
        // finish.
        output.fd.close();
        return false;
    }
}

// Converts a wake-up time for poll; none means wait without limit. Rounding up turns 0.4 ms into
// 1, not 0, so the loop does not spin just before a deadline. A past time gives 0, and a wait
// beyond 60 s is cut short, which merely costs another pass.
int pollMilliseconds(std::optional<SteadyClock::time_point> wakeUp) {
    if (!wakeUp)
        return -1;
    auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*wakeUp - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<decltype(remaining)>(remaining, 0, 60'000));
}

std::string validUTF8OrEmpty(std::string bytes) {
    return unicode::isValidUTF8(bytes) ? bytes : std::string();
}

// Counts graphemes, so the cut never splits a character. Of 5 with a count of 3 it starts at index
// 2; a shorter text comes back whole.
std::string lastCharacters(const std::string& text, std::size_t count) {
    std::vector<std::string> characters = unicode::graphemes(text);
    std::string out;
    for (std::size_t i = characters.size() > count ? characters.size() - count : 0; i < characters.size();
         ++i) {
        out += characters[i];
    }
    return out;
}

}  // namespace

std::string Shell::Result::stdoutText() const {
    return validUTF8OrEmpty(stdout);
}

// A program that exits with a failure status does not throw here; its status is in the result.
// Failing to start, to poll or to be waited for throws, and so does a time-out, which discards the
// output read so far.
Shell::Result Shell::run(const std::string& executable, const std::vector<std::string>& arguments,
                         const Options& options) {
    if (executable.empty() || executable.front() != '/') {
        throwStartFailure(executable, "the executable is not named by an absolute path");
    }

    Output out;
    Output err;
    Pipe outPipe = makePipe();
    Pipe errPipe = makePipe();
    std::optional<Pipe> inPipe;
    if (options.input)
        inPipe = makePipe();

    SpawnPlumbing plumbing(executable, arguments, options.environment);
    if (inPipe) {
        plumbing.duplicate(inPipe->read.get(), STDIN_FILENO);
    } else {
        // Without input the child sees end of file at once instead of sharing this process's
        // standard input.
        plumbing.openNullDevice(STDIN_FILENO, O_RDONLY);
    }
    plumbing.duplicate(outPipe.write.get(), STDOUT_FILENO);
    plumbing.duplicate(errPipe.write.get(), STDERR_FILENO);
    if (options.directory)
        plumbing.changeDirectory(options.directory->string());
    // Own process group, so that a time-out reaches the whole tree.
    const pid_t pid = plumbing.spawn();

    // Directly after the spawn, so that any later exception still kills and reaps the child.
    ChildReaper reaper(pid);
    out.fd = std::move(outPipe.read);
    err.fd = std::move(errPipe.read);
    // While this process held a write end, reading would never reach end of file.
    outPipe.write.close();
    errPipe.write.close();
    FileDescriptor input;
    std::string_view pendingInput;
    if (inPipe) {
        inPipe->read.close();
        input = std::move(inPipe->write);
        pendingInput = *options.input;
        // A blocking write of a large input could deadlock with a child that is itself stuck
        // writing output nobody reads.
        setNonBlocking(input.get());
        if (pendingInput.empty())
            input.close();
    }
    setNonBlocking(out.fd.get());
    setNonBlocking(err.fd.get());
    reaper.startWatching();

    // Clamped so that a negative, NaN or infinite time-out still converts to a clock duration.
    double seconds = options.timeout.count();
    seconds = seconds > 0 ? std::min(seconds, 86400.0 * 365) : 0.0;
    const auto timeout =
        std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
    bool exited = false;
    bool timedOut = false;
    std::optional<SteadyClock::time_point> terminatedAt;
    std::optional<SteadyClock::time_point> killedAt;

    // Both conditions are needed: output may end before the child does, and a descendant may hold
    // it open afterwards.
    while (!exited || out.fd.isOpen() || err.fd.isOpen()) {
        // Time-out stages, with a limit of 10 s and a grace of 2 s: SIGTERM at 10, SIGKILL at 12,
        // and the outputs given up at 14. After that only the child's exit is awaited.
        std::optional<SteadyClock::time_point> wakeUp;
        if (!timedOut) {
            wakeUp = deadline;
        } else if (!killedAt) {
            wakeUp = *terminatedAt + options.killGrace;
        } else if (out.fd.isOpen() || err.fd.isOpen()) {
            wakeUp = *killedAt + options.killGrace;
        }

        std::vector<pollfd> polled;
        auto watch = [&](int fd, short events) {
            if (fd >= 0)
                polled.push_back(pollfd{fd, events, 0});
        };
        watch(out.fd.get(), POLLIN);
        watch(err.fd.get(), POLLIN);
        watch(input.get(), POLLOUT);
        // The byte is never read, so the pipe stays readable; polling it after the exit would
        // return at once on every pass.
        if (!exited)
            watch(reaper.watcher().notificationDescriptor(), POLLIN);
        int ready = ::poll(polled.data(), polled.size(), pollMilliseconds(wakeUp));
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }

        // Hang-ups and errors count as well as data; the read or write that follows finds out what
        // happened.
        for (const pollfd& entry : polled) {
            if (ready <= 0 || entry.revents == 0)
                continue;
            if (entry.fd == out.fd.get()) {
                drain(out);
            } else if (entry.fd == err.fd.get()) {
                drain(err);
            } else if (entry.fd == input.get()) {
                ssize_t written =
                    writeWithoutBrokenPipeSignal(input.get(), pendingInput.data(), pendingInput.size());
                if (written > 0) {
                    // A partial write keeps the rest for a later pass. Closing after the last byte
                    // gives the child its end of file.
                    pendingInput.remove_prefix(static_cast<std::size_t>(written));
                    if (pendingInput.empty())
                        input.close();
                } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                    // The child closed its input or ended before reading it all.
                    input.close();
                }
            } else {
                exited = true;
            }
        }

        const SteadyClock::time_point now = SteadyClock::now();
        // A command that has ended with both outputs closed is not timed out, even if the deadline
        // has just passed.
        if (!timedOut && now >= deadline && (!exited || out.fd.isOpen() || err.fd.isOpen())) {
            timedOut = true;
            terminatedAt = now;
            ::kill(-pid, SIGTERM);
        } else if (timedOut && !killedAt && now >= *terminatedAt + options.killGrace) {
            killedAt = now;
            ::kill(-pid, SIGKILL);
        } else if (killedAt && now >= *killedAt + options.killGrace) {
            // A descendant that left the group keeps the output open; stop waiting for it.
            out.fd.close();
            err.fd.close();
        }
    }
    input.close();
    // Spares descendants still in the group, which may go on running after a normal end.
    reaper.markFinished();

    ExitWatcher& watcher = reaper.watcher();
    if (watcher.waitError() != 0) {
        throw ToolError(std::string(codes::commandFailed),
                        executable + " could not be waited for: " + std::strerror(watcher.waitError()));
    }
    if (timedOut)
        throw ToolError(std::string(codes::timeout), "command timed out");
    Result result;
    // The exit code after a normal exit, the signal number after death by a signal.
    result.status = watcher.info().si_status;
    result.stdout = std::move(out.bytes);
    result.stderr = validUTF8OrEmpty(std::move(err.bytes));
    return result;
}

Shell::Result Shell::runChecked(const std::string& executable, const std::vector<std::string>& arguments,
                                const Options& options) {
    Result result = run(executable, arguments, options);
    if (result.succeeded())
        return result;

    std::string command = std::filesystem::path(executable).filename().string();
    // Names at most three arguments: `/bin/cp a b c d` is reported as "cp a b c".
    for (std::size_t i = 0; i < arguments.size() && i < 3; ++i)
        command += " " + arguments[i];
    if (DiagnosticText::isDiskFull(result.stderr)) {
        throw DiagnosticText::diskFullError(command + ": " + result.stderr);
    }
    throw ToolError(std::string(codes::commandFailed),
                    command + " failed (" + std::to_string(result.status) +
                        "): " + lastCharacters(std::string(ascii::trimmed(result.stderr)), 600));
}

// Tries the candidates in their order, then PATH.
std::optional<std::string> Shell::find(const std::string& name, const std::vector<std::string>& candidates) {
    auto isExecutableFile = [](const std::string& path) {
        // Directories can pass the X_OK test too, hence the check for a regular file.
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    for (const std::string& candidate : candidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    const char* searchPath = std::getenv("PATH");
    if (!searchPath)
        return std::nullopt;
    std::string_view entries(searchPath);
    while (!entries.empty()) {
        std::size_t colon = entries.find(':');
        std::string_view entry = entries.substr(0, colon);
        entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        // In "/a::/b" the middle entry is empty; it is skipped, not taken as the current
        // directory.
        if (entry.empty())
            continue;
        std::string path = std::string(entry) + "/" + name;
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

}  // namespace clipmoor
