#pragma once
// The one runner of outside programs. A program is named by its absolute path and gets its
// arguments as an argv array: there is no shell and no PATH search, so no argument can change
// what runs. Both output pipes are drained together while the child runs, the child lives in a
// process group of its own (so a time-out reaches its descendants too), and every child is reaped.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

// How Shell::run starts and bounds a program.
struct ShellOptions {
    // Written to the child's standard input, which is then closed; without it the child reads
    // the null device.
    std::optional<std::string> input;
    // Added to (and replacing entries of) this process's environment; without it the child
    // inherits the environment unchanged.
    std::optional<std::map<std::string, std::string>> environment;
    // The child's working folder; this process's current folder when absent.
    std::optional<std::filesystem::path> directory;
    // Bounds the whole run, including the reading of output that descendants keep open.
    std::chrono::duration<double> timeout = std::chrono::seconds(60);
    // After a time-out the group gets SIGTERM, and SIGKILL once this has passed; output still
    // open after the kill is read for at most this long again.
    std::chrono::milliseconds killGrace = std::chrono::seconds(2);
};

class Shell {
  public:
    // The outcome of a run that ended on its own.
    struct Result {
        // The exit code, or the signal number when an uncaught signal ended the process.
        std::int32_t status = 0;
        std::string stdout;  // bytes, unchanged
        std::string stderr;  // UTF-8 text; empty when the bytes were not valid UTF-8

        bool succeeded() const { return status == 0; }
        // Standard output as UTF-8 text; empty when it is not valid UTF-8.
        std::string stdoutText() const;
    };

    using Options = ShellOptions;

    // Runs the program to its end and returns its status and output, whatever the status. Blocks
    // the calling thread. Throws ToolError "command_failed" when the program cannot be started
    // and "timeout" when the time-out ended it.
    static Result run(const std::string& executable, const std::vector<std::string>& arguments,
                      const Options& options = {});

    // Like run, then throws when the status is not 0: the disk-full error when standard error
    // tells of a full disk, else "command_failed" with the command and the end of standard error.
    static Result runChecked(const std::string& executable, const std::vector<std::string>& arguments,
                             const Options& options = {});

    // The first of the candidates, then of PATH's entries joined with the name, that is an
    // executable file; callers resolve a program with this before running it.
    static std::optional<std::string> find(const std::string& name,
                                           const std::vector<std::string>& candidates);
};

}  // namespace clipmoor
