#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BundleFixtures.h"
#include "Identity/AppIdentity.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::binaryInfoPlist;
using testing::TempFolder;
using testing::writeFile;

// Catches a resolution that runs more than once or hands threads different identities. (CTest
// runs each test in its own process, so this is the first use there.)
TEST(CurrentIdentity, ConcurrentFirstUsesAllSeeOneIdentity) {
    constexpr int threadCount = 16;
    std::latch start(threadCount);
    std::vector<const AppIdentity*> seen(threadCount, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[static_cast<std::size_t>(i)] = &AppIdentity::current();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const AppIdentity* identity : seen) {
        EXPECT_EQ(identity, seen.front());
    }
    EXPECT_TRUE(*seen.front() == AppIdentity::release() || *seen.front() == AppIdentity::development());
}

// Catches re-resolving when the environment changes after the first use.
TEST(CurrentIdentity, StaysFixedWhenTheEnvironmentChangesLater) {
    const AppIdentity first = AppIdentity::current();
    TempFolder temp;
    writeFile(
        temp.path() / "Other.app/Contents/Info.plist",
        binaryInfoPlist(first.isDev ? AppIdentity::release().bundleID : AppIdentity::development().bundleID));
    const char* previous = std::getenv("CLIPMOOR_APP");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("CLIPMOOR_APP", (temp.path() / "Other.app").c_str(), 1);
    EXPECT_EQ(AppIdentity::current(), first);
    EXPECT_EQ(&AppIdentity::current(), &AppIdentity::current());
    if (saved) {
        setenv("CLIPMOOR_APP", saved->c_str(), 1);
    } else {
        unsetenv("CLIPMOOR_APP");
    }
}

}  // namespace
}  // namespace clipmoor
