#pragma once
// Starts a program as one of its own, not a child of the caller: detached twice over (the middle
// process is reaped at once, the program is adopted by the system), in a new session, with the
// null device as its standard streams and no other descriptor of the caller. argv array, absolute
// path, no shell, no PATH search.
//
// Every step that can fail (a session of its own, the second fork, exec) reports back through a
// close-on-exec status pipe, so the caller learns of a failure instead of a silent success.
//
// With `afterExitOf`, the program starts only once that process has ended: a pidfd is opened
// before anything else, while the process is surely alive (it is this one, or one that waits for
// the caller), so a recycled process id can never be mistaken for it. The program's executable is
// checked before the wait; an exec failure after the wait has nobody left to tell.
//
// Only async-signal-safe calls run between fork and exec: the caller may have other threads.

#include <sys/types.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace clipmoor {

class SpawnError : public std::system_error {
  public:
    // `step` names what failed: "pipe", "pidfd", "fork", "setsid", "exec", ...
    SpawnError(const std::string& program, const std::string& step, int code);
    const std::string& step() const { return step_; }

  private:
    std::string step_;
};

struct DetachedSpawnOptions {
    std::optional<pid_t> afterExitOf;
};

// Returns once the program runs (or, with `afterExitOf`, waits); throws SpawnError otherwise.
void spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const DetachedSpawnOptions& options = {});

// The same start in a session of its own, but the program stays the caller's child, so that the
// caller learns how it ended (the caller reaps it; a program that outlives the caller is adopted by
// the system), and its standard error goes to `errorFile` (created or emptied, owner only). Returns
// once the program runs, with its process id; throws SpawnError otherwise.
pid_t spawnInSession(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& errorFile);

}  // namespace clipmoor
