// Where the developer tools are taken from.

#include <gtest/gtest.h>

#include <cstdlib>

#include "FakeTools.h"

namespace clipmoor {
namespace {

// Checks that SimTools::onPath takes tools from PATH first and falls back to the default paths
// when PATH is empty.
TEST(SimTools, TheToolsOnThePathWinOverTheStandardPlaces) {
    testing::FakeTools fake(JSONValue::object({}));
    const char* old = std::getenv("PATH");
    // Copied into a string because the setenv calls below may invalidate the pointer from getenv.
    const std::string previous = old ? old : "";
    ::setenv("PATH", (fake.bin().string() + ":/usr/bin:/bin").c_str(), 1);
    const SimTools found = SimTools::onPath();
    ::setenv("PATH", "", 1);
    // Looked up before PATH is restored, so the search has no folder to go through.
    const SimTools none = SimTools::onPath();
    ::setenv("PATH", previous.c_str(), 1);

    EXPECT_EQ(found.xcrun, (fake.bin() / "xcrun").string());
    EXPECT_EQ(found.xcodebuild, (fake.bin() / "xcodebuild").string());
    EXPECT_EQ(found.ps, (fake.bin() / "ps").string());
    EXPECT_EQ(found.nice, "/usr/bin/nice");
    EXPECT_EQ(none.xcrun, SimTools{}.xcrun);
    EXPECT_EQ(none.ps, SimTools{}.ps);
}

}  // namespace
}  // namespace clipmoor
