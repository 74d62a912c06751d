#pragma once
// The app's own capture of fatal signals. On SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP and
// SIGSYS a handler running on an alternate stack (so a stack overflow is caught too) does only
// what is safe in a signal handler: it forks, execs the bundle's crash report helper with the
// crashed thread's id, lets that child trace this process (PR_SET_PTRACER), waits for it a bounded
// time, and raises the signal again with its default action so the process dies by it.
// The helper writes "<program>-<UTC time>.ips" into the reports folder; the next launch turns new
// reports into "$exception" events (CrashReports.h).
// Not installed in sanitizer builds, whose runtimes own these signals.

#include <filesystem>
#include <string>

namespace clipmoor::CrashHandler {

struct Settings {
    // Contents/Helpers/clipmoor-crash-report of the running bundle.
    std::filesystem::path helper;
    // Where reports go: made with mode 0700 when missing.
    std::filesystem::path reportsFolder;
    // The program name the reports are named and headed with ("Clipmoor").
    std::string program;
    // The running build, written into each report.
    std::string version;
};

// Installs the handler for the process and an alternate stack for the calling thread, and makes
// every thread started through DemoCore's startThread give itself one (prepareThread). Returns false
// (and installs nothing) when the helper is not an executable file. Call once, early, on the main
// thread, before other threads start.
bool install(const Settings& settings);

// Gives the calling thread an alternate signal stack, so that its stack overflow is reported too;
// it is freed when the thread ends. Threads started through startThread run it first; it does
// nothing when install() was not called.
void prepareThread();

}  // namespace clipmoor::CrashHandler
