#include "X11Desktop/ProcessTree.h"

#include "DemoCore/process/ProcessStat.h"

namespace clipmoor {

std::optional<std::int32_t> ProcessTree::procParent(std::int32_t pid) {
    if (const std::optional<ProcessStat> stat = readProcessStat(pid))
        return stat->parent;
    return std::nullopt;
}

bool ProcessTree::isWithin(std::int32_t pid, std::int32_t ancestor) const {
    if (pid <= 0 || ancestor <= 0)
        return false;
    // A bounded walk: a process table read while it changes could show a loop.
    std::int32_t current = pid;
    for (int depth = 0; depth < 64; ++depth) {
        if (current == ancestor)
            return true;
        if (current <= 1)
            return false;
        const auto parent = parentOf_(current);
        if (!parent || *parent == current)
            return false;
        current = *parent;
    }
    return false;
}

}  // namespace clipmoor
