#pragma once
// The posix_spawn plumbing shared by the process runner and long-lived children: the argv and
// environment arrays, the child's descriptors, and a process group of its own with default signal
// handling and an empty mask, so that what this process ignores or blocks (SIGPIPE above all) is
// not inherited.

#include <spawn.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace clipmoor {

class SpawnPlumbing {
  public:
    // No environment: the child gets this process's; otherwise this process's with the given
    // entries added or replaced.
    SpawnPlumbing(const std::string& executable, const std::vector<std::string>& arguments,
                  const std::optional<std::map<std::string, std::string>>& environment);
    ~SpawnPlumbing();
    SpawnPlumbing(const SpawnPlumbing&) = delete;
    SpawnPlumbing& operator=(const SpawnPlumbing&) = delete;

    // The child's descriptor `target` becomes a copy of `source`.
    void duplicate(int source, int target);
    void openNullDevice(int target, int flags);
    void changeDirectory(const std::string& directory);

    // Throws ToolError "command_failed" "<executable> could not start: <reason>".
    pid_t spawn();

  private:
    std::string executable_;
    std::vector<std::string> argvTexts_;
    std::vector<std::string> environmentTexts_;
    bool ownEnvironment_ = false;
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Throws ToolError "command_failed" "<executable> could not start: <reason>".
[[noreturn]] void throwStartFailure(const std::string& executable, const std::string& reason);

}  // namespace clipmoor
