#pragma once
// A long-lived child (a driver's broker, say): started like the process runner's children (argv
// array, absolute path, a process group of its own, default signal handling) with its standard
// streams on the null device and the environment with an overlay. It is always reaped: a child that
// has exited is never reported as running, and destroying the handle ends and reaps a child that
// still runs.

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor {

class ChildProcess {
  public:
    // Throws ToolError "command_failed" "<path> could not start: <reason>".
    static std::unique_ptr<ChildProcess> spawn(const std::string& executable,
                                               const std::vector<std::string>& arguments,
                                               const std::map<std::string, std::string>& environmentOverlay);
    // The same, with the child's standard error on a pipe whose reading end (close-on-exec) is
    // stored in `errorReader`.
    static std::unique_ptr<ChildProcess> spawn(const std::string& executable,
                                               const std::vector<std::string>& arguments,
                                               const std::map<std::string, std::string>& environmentOverlay,
                                               FileDescriptor& errorReader);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Reaps a child that has exited (so it is not left a zombie); true only while it runs.
    bool isRunning();
    // SIGTERM to the child's group.
    void terminate();
    // The signal, once, to the child's group (to the child alone when the group is gone); nothing
    // once it is reaped.
    void signal(int number);
    // SIGTERM, then SIGKILL when it still runs after `graceSeconds`; reaped either way.
    void end(double graceSeconds);
    // Once reaped: the exit status, or 128 + the signal that ended it.
    std::optional<int> exitStatus() const { return exitStatus_; }
    // Blocks until the child has exited and is reaped.
    void waitForExit();

  private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    void noteStatus(int status);

    pid_t pid_;
    bool reaped_ = false;
    std::optional<int> exitStatus_;
};

}  // namespace clipmoor
