#include <gtest/gtest.h>

#include "Identity/BundleLayout.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Fault: a program, helper or resource looked for anywhere but where the bundle keeps it (the
// launcher, the relaunch and the app's hint would each start or name a missing file).
TEST(BundleLayout, NamesEveryPlaceInsideTheBundle) {
    const fs::path bundle = "/Applications/Clipmoor.app";
    EXPECT_EQ(BundleLayout::infoPlist(bundle), "/Applications/Clipmoor.app/Contents/Info.plist");
    EXPECT_EQ(BundleLayout::appExecutable(bundle), "/Applications/Clipmoor.app/Contents/MacOS/Clipmoor");
    EXPECT_EQ(BundleLayout::mcpExecutable(bundle), "/Applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp");
    EXPECT_EQ(BundleLayout::helper(bundle, "clipmoor-relaunch"),
              "/Applications/Clipmoor.app/Contents/Helpers/clipmoor-relaunch");
    EXPECT_EQ(BundleLayout::resources(bundle), "/Applications/Clipmoor.app/Contents/Resources");
}

TEST(BundleLayout, AProgramOfTheBundleSitsInItsMacOSFolder) {
    const fs::path bundle = "/opt/X.app";
    EXPECT_TRUE(BundleLayout::isProgramOf("/opt/X.app/Contents/MacOS/tool", bundle));
    EXPECT_FALSE(BundleLayout::isProgramOf("/opt/X.app/Contents/Helpers/tool", bundle));
    EXPECT_FALSE(BundleLayout::isProgramOf("/opt/X.app/Contents/MacOS/sub/tool", bundle));
    EXPECT_FALSE(BundleLayout::isProgramOf("/opt/Y.app/Contents/MacOS/tool", bundle));
}

}  // namespace
}  // namespace clipmoor
