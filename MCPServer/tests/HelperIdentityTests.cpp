#include <gtest/gtest.h>

#include <filesystem>

#include "MCPServer/HelperIdentity.h"
#include "MCPTestSupport.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using testing::writeInfoPlist;

// Faults: a bundle found by folder names instead of the exact "app" extension, or one missed.
TEST(HelperIdentityTest, EnclosingAppNeedsTheExactExtension) {
    struct Case {
        fs::path executable;
        std::optional<fs::path> bundle;
    };
    for (const Case& c :
         {Case{"/Applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp", "/Applications/Clipmoor.app"},
          Case{"/x/Y.app/A/B/clipmoor-mcp", "/x/Y.app"},
          Case{"/Applications/Clipmoor.APP/Contents/MacOS/clipmoor-mcp", std::nullopt},
          Case{"/opt/tools/clipmoor-mcp", std::nullopt}}) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(HelperIdentity::enclosingApp(c.executable), c.bundle);
    }
}

// Fault: a server outside any bundle presenting a build or bundle path it does not have.
TEST(HelperIdentityTest, PeerInfoOutsideABundle) {
    HelperIdentity identity = HelperIdentity::at("/opt/tools/clipmoor-mcp");
    PeerInfo info = identity.peerInfo(4242);
    EXPECT_EQ(info.version, "0.1.0");
    EXPECT_EQ(info.build, 0);
    EXPECT_EQ(info.ipcProtocol, 2);
    EXPECT_EQ(info.minimumPeerProtocol, 1);
    EXPECT_EQ(info.bundlePath, std::nullopt);
    EXPECT_EQ(info.pid, 4242);
    EXPECT_EQ(identity.staleness(), HelperStaleness::current());
}

// Faults: a version-string change taken for an update, a lower build ignored, an unreadable
// Info.plist taken as "no update" instead of "wait".
TEST(HelperIdentityTest, StalenessComparesBuildsOnly) {
    TemporaryFolder folder;
    fs::path bundle = folder.path() / "Clipmoor.app";
    writeInfoPlist(bundle, "2.1.0", "212");
    HelperIdentity identity = HelperIdentity::at(bundle / "Contents" / "MacOS" / "clipmoor-mcp");
    ASSERT_EQ(identity.started, (BundleVersion{"2.1.0", 212}));
    EXPECT_EQ(identity.peerInfo(1).bundlePath, bundle.string());
    EXPECT_EQ(identity.staleness(), HelperStaleness::current());

    writeInfoPlist(bundle, "2.2.0", "213");
    EXPECT_EQ(identity.staleness(), HelperStaleness::replaced({"2.2.0", 213}));
    writeInfoPlist(bundle, "2.0.9", "211");
    EXPECT_EQ(identity.staleness(), HelperStaleness::replaced({"2.0.9", 211}));
    writeInfoPlist(bundle, "something else", "212");
    EXPECT_EQ(identity.staleness(), HelperStaleness::current());
    fs::remove(bundle / "Contents" / "Info.plist");
    EXPECT_EQ(identity.staleness(), HelperStaleness::missing());
}

// Fault: the running image not taken from /proc/self/exe (a PATH start would find no bundle).
TEST(HelperIdentityTest, CurrentIsTheRunningImage) {
    HelperIdentity identity = HelperIdentity::current({"some-name-on-the-path"});
    EXPECT_EQ(identity.executable, fs::read_symlink("/proc/self/exe"));
}

}  // namespace
}  // namespace clipmoor
