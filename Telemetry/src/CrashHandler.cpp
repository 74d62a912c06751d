/*
 * Turns a fatal signal into a report written by a separate helper program, then lets the process
 * die of that same signal. install() does ahead of time what may allocate: it fills static
 * buffers, then points the fatal signals at a handler that runs on an alternate stack. The handler
 * forks, executes the helper with ids, signal and folder as text, permits it to trace this process
 * and waits for it with a limit. prepareThread() gives further threads an alternate stack once
 * install() has succeeded.
 */
#include "Telemetry/CrashHandler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "DemoCore/process/Threads.h"

namespace clipmoor::CrashHandler {
namespace {

constexpr std::array<int, 7> fatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
// The helper gets this long to attach, walk the stacks and write its report.
constexpr int helperWaitMilliseconds = 10000;
constexpr std::size_t alternateStackBytes = 64 * 1024;

// Everything the handler needs, prepared before any crash: it may not allocate.
struct Prepared {
    char helper[4096] = {};
    char folder[4096] = {};
    char program[256] = {};
    char version[256] = {};
};
// Filled before the handlers are set and read by them without a lock, so the texts must not change
// while a crash may be handled.
Prepared prepared;
std::atomic<bool> installed{false};
std::atomic<bool> handling{false};

// Decimal text of a non-negative number into `out` (at least 21 bytes); async-signal-safe.
void decimal(long value, char* out) {
    char digits[24];
    int count = 0;
    // Digits come out last first: 407 leaves 7, 0, 4, which the loop below turns round. Testing at
    // the end makes 0 one digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 20);
    for (int i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    out[count] = '\0';
}

void copyText(char* target, std::size_t size, const std::string& text) {
    std::strncpy(target, text.c_str(), size - 1);
    target[size - 1] = '\0';
}

void reportAndDie(int number) {
    // A crash inside the report (or a second thread crashing meanwhile) goes straight to the default.
    if (!handling.exchange(true)) {
        char pid[24], tid[24], signal[24], syncFd[24];
        decimal(::getpid(), pid);
        decimal(static_cast<long>(::syscall(SYS_gettid)), tid);
        decimal(number, signal);
        int sync[2] = {-1, -1};
        if (::pipe2(sync, O_CLOEXEC) == 0) {
            decimal(sync[0], syncFd);
            // _Fork skips the atfork handlers, which could wait for a lock that the crashed thread
            // holds.
            const pid_t child = ::_Fork();
            if (child == 0) {
                // The read end must survive the exec.
                ::fcntl(sync[0], F_SETFD, 0);
                char* const argv[] = {
                    prepared.helper,  pid,    tid,    signal, prepared.folder, prepared.program,
                    prepared.version, syncFd, nullptr};
                char* const envp[] = {nullptr};
                ::execve(prepared.helper, argv, envp);
                ::_exit(127);
            }
            if (child > 0) {
                ::prctl(PR_SET_PTRACER, child, 0, 0, 0);
                const char go = 1;
                // Sent only after PR_SET_PTRACER has named the child, so the byte tells its reader
                // that attaching is now permitted.
                [[maybe_unused]] const ssize_t told = ::write(sync[1], &go, 1);
                ::close(sync[1]);
                const timespec pause{0, 10 * 1000 * 1000};
                // At most 1000 rounds of 10 ms. waitpid gives 0 while the helper runs, and EINTR
                // is no answer either; another failure ends the wait.
                for (int waited = 0; waited < helperWaitMilliseconds; waited += 10) {
                    int status = 0;
                    const pid_t done = ::waitpid(child, &status, WNOHANG);
                    if (done == child || (done < 0 && errno != EINTR))
                        break;
                    ::nanosleep(&pause, nullptr);
                }
            }
            ::close(sync[0]);
        }
    }
    // The signal stays blocked while its handler runs, so the raise below is held back until the
    // handler returns and then meets the default action.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    ::sigaction(number, &standard, nullptr);
    ::raise(number);
}

void onFatalSignal(int number, siginfo_t*, void*) {
    reportAndDie(number);
}

// A thread's alternate stack, kept for the thread's life (a handler may run on it at any moment)
// and given back when the thread ends, so threads started again and again cost nothing lasting.
class AlternateStack {
  public:
    // The kernel must forget the stack before memory_ is freed, which happens after this body.
    ~AlternateStack() {
        if (!memory_)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    // Leaves a stack that is already in place alone, so a second call does not free memory the
    // kernel still points at.
    void give() {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
            return;
        memory_ = std::make_unique_for_overwrite<char[]>(alternateStackBytes);
        stack_t stack{};
        stack.ss_sp = memory_.get();
        stack.ss_size = alternateStackBytes;
        if (::sigaltstack(&stack, nullptr) != 0)
            memory_.reset();
    }

  private:
    std::unique_ptr<char[]> memory_;
};

thread_local AlternateStack alternateStack;

void giveAlternateStack() {
    alternateStack.give();
}

}  // namespace

bool install(const Settings& settings) {
    struct stat facts {};
    // Checked before anything is changed: without a runnable helper the signals keep their
    // previous actions.
    if (::stat(settings.helper.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
        ::access(settings.helper.c_str(), X_OK) != 0)
        return false;
    std::error_code ignored;
    std::filesystem::create_directories(settings.reportsFolder, ignored);
    std::filesystem::permissions(settings.reportsFolder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ignored);
    copyText(prepared.helper, sizeof prepared.helper, settings.helper.string());
    copyText(prepared.folder, sizeof prepared.folder, settings.reportsFolder.string());
    copyText(prepared.program, sizeof prepared.program, settings.program);
    copyText(prepared.version, sizeof prepared.version, settings.version);
    giveAlternateStack();
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK lets the handler run even when the thread's own stack has overflowed.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (const int number : fatalSignals)
        ::sigaction(number, &action, nullptr);
    installed = true;
    setThreadPreparation(&prepareThread);
    return true;
}

void prepareThread() {
    if (installed.load())
        giveAlternateStack();
}

}  // namespace clipmoor::CrashHandler
