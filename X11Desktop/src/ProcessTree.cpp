#include "X11Desktop/ProcessTree.h"

#include <fstream>
#include <sstream>
#include <string>

namespace clipmoor {

std::optional<std::int32_t> ProcessTree::procParent(std::int32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat))
        return std::nullopt;
    // "pid (command) state ppid ...": the command may hold spaces and parentheses, so read after
    // the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    std::int64_t parent = -1;
    if (!(rest >> state >> parent) || parent < 0)
        return std::nullopt;
    return static_cast<std::int32_t>(parent);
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
