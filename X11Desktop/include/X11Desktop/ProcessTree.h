#pragma once
// Which processes descend from which: an app's windows may belong to a child it started (a
// launcher script, a helper process).

#include <cstdint>
#include <functional>
#include <optional>

namespace clipmoor {

class ProcessTree {
  public:
    // The parent of a process, or none when it is gone or unreadable.
    using ParentOf = std::function<std::optional<std::int32_t>(std::int32_t pid)>;

    // The parent as /proc/<pid>/stat tells it.
    static std::optional<std::int32_t> procParent(std::int32_t pid);

    explicit ProcessTree(ParentOf parentOf = procParent) : parentOf_(std::move(parentOf)) {}

    // Whether `pid` is `ancestor` or one of its descendants.
    bool isWithin(std::int32_t pid, std::int32_t ancestor) const;

  private:
    ParentOf parentOf_;
};

}  // namespace clipmoor
