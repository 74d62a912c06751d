#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "DemoCore/time/Lifetime.h"

namespace clipmoor {
namespace {

struct Owner {
    int calls = 0;
    Lifetime<Owner> alive{this};
};

// Fault: a callback queued by an owner that has ended since reaches the destroyed owner.
TEST(Lifetime, CallbacksReachTheirOwnerOnlyWhileItLives) {
    std::vector<std::function<void(int)>> queued;
    std::optional<Owner> owner(std::in_place);
    queued.push_back(owner->alive.guard([](Owner& self, int by) { self.calls += by; }));
    const auto weak = owner->alive.weak();
    queued[0](2);
    EXPECT_EQ(owner->calls, 2);
    EXPECT_EQ(weak.lock(), &*owner);

    owner.reset();
    queued[0](5);  // nothing to reach: must not touch the destroyed owner
    EXPECT_EQ(weak.lock(), nullptr);
}

}  // namespace
}  // namespace clipmoor
