/*
 * Checks the ancestor walk of ProcessTree, first against parent tables held in memory and then
 * against the real process table, using the test's own process and its parent.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "X11Desktop/ProcessTree.h"

namespace clipmoor {
namespace {

ProcessTree treeOf(std::map<std::int32_t, std::int32_t> parents) {
    // The table is captured by value, so the lookup still works once this function's argument is
    // gone. A pid without an entry gives nullopt, as 99 does below.
    return ProcessTree([parents](std::int32_t pid) -> std::optional<std::int32_t> {
        const auto it = parents.find(pid);
        if (it == parents.end())
            return std::nullopt;
        return it->second;
    });
}

TEST(ProcessTree, AProcessIsWithinItselfAndEveryAncestor) {
    // 40 climbs to 30 and then meets 20; 50 goes straight to 1 and never does.
    const auto tree = treeOf({{40, 30}, {30, 20}, {20, 1}, {50, 1}});
    struct Case {
        std::int32_t pid;
        std::int32_t ancestor;
        bool within;
    };
    for (const auto& c : std::vector<Case>{{20, 20, true},
                                           {40, 20, true},
                                           {30, 20, true},
                                           {20, 40, false},  // a parent is not within its child
                                           {50, 20, false},  // a sibling branch
                                           {99, 20, false},  // gone
                                           {0, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.pid) + " in " + std::to_string(c.ancestor));
        EXPECT_EQ(tree.isWithin(c.pid, c.ancestor), c.within);
    }
}

TEST(ProcessTree, AParentLoopEndsTheWalk) {
    // A table read while processes come and go can show a loop; the walk must not hang on it.
    const auto tree = treeOf({{10, 11}, {11, 10}});
    // 5 is not on the loop, so the answer can only come from the walk giving up.
    EXPECT_FALSE(tree.isWithin(10, 5));
}

TEST(ProcessTree, ProcReadsTheRealParent) {
    EXPECT_EQ(ProcessTree::procParent(static_cast<std::int32_t>(getpid())),
              static_cast<std::int32_t>(getppid()));
    EXPECT_TRUE(
        ProcessTree().isWithin(static_cast<std::int32_t>(getpid()), static_cast<std::int32_t>(getppid())));
    EXPECT_EQ(ProcessTree::procParent(-5), std::nullopt);
}

}  // namespace
}  // namespace clipmoor
