/*
 * Tests three value types that two processes exchange: a comparison of their protocols and builds,
 * the JSON form of a peer's details, and a marker file for an update in progress. Two small
 * helpers build the inputs, and expected values are written out in full, so a change of key order
 * or time format fails here. The tests share no state. Only the marker file test depends on its
 * order, since each step rewrites or removes the same file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "IPC/IPCProtocol.h"
#include "IPCTestSupport.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The three numbers have the same type, so swapped arguments would still compile. The pid stays 1,
// which the expected JSON text relies on.
PeerInfo peer(std::int64_t protocol, std::int64_t minimum, std::int64_t build, std::string version = "1.0") {
    PeerInfo info;
    info.version = std::move(version);
    info.build = build;
    info.ipcProtocol = protocol;
    info.minimumPeerProtocol = minimum;
    info.pid = 1;
    return info;
}

// Catches versions compared as text, builds compared before protocols, and the stale side swapped.
TEST(VersionSkewTests, ProtocolDecidesBeforeBuild) {
    struct Case {
        std::string name;
        PeerInfo helper;
        PeerInfo app;
        VersionSkew expected;
    };
    using Side = VersionSkew::StaleSide;
    // Each row gives the helper first, then the app. A side is too old when its protocol is below
    // the other's minimum: an app on 1 facing a helper that needs 2 is incompatible, although its
    // build 90 beats 50. When both fall short, the app is named. If both minimums are met, a
    // higher protocol wins over a higher build.
    for (const Case& c : std::vector<Case>{
             {"app build newer", peer(2, 1, 10), peer(2, 1, 12), VersionSkew::appNewer()},
             {"helper build newer", peer(2, 1, 9), peer(2, 1, 7), VersionSkew::helperNewer()},
             {"same build, other version text", peer(2, 1, 5, "1.0"), peer(2, 1, 5, "9.9"),
              VersionSkew::same()},
             {"app too old for helper", peer(2, 2, 50), peer(1, 1, 90), VersionSkew::incompatible(Side::app)},
             {"helper too old for app", peer(1, 1, 100), peer(2, 2, 5),
              VersionSkew::incompatible(Side::helper)},
             {"equal yet incompatible", peer(2, 3, 5), peer(2, 3, 5), VersionSkew::incompatible(Side::app)},
             {"older protocol, higher build", peer(1, 1, 100), peer(2, 1, 5), VersionSkew::appNewer()},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VersionSkew(c.helper, c.app), c.expected);
    }
    EXPECT_EQ(VersionSkew::text(VersionSkew::StaleSide::helper), "helper");
    EXPECT_EQ(VersionSkew::staleSide("app"), VersionSkew::StaleSide::app);
    // The lookup is case-sensitive, and unmatched text gives no side instead of throwing.
    EXPECT_EQ(VersionSkew::staleSide("App"), std::nullopt);
}

// Catches absent fields written as null and required keys read as optional.
TEST(PeerInfoTests, WritesOnlyPresentFields) {
    PeerInfo info = peer(2, 1, 7, "1.4.0");
    // The text is compared whole, so the alphabetical key order matters too.
    EXPECT_EQ(json::encodeText(info),
              R"({"build":7,"ipc_protocol":2,"minimum_peer_protocol":1,"pid":1,"version":"1.4.0"})");
    info.bundlePath = "/Applications/Clipmoor.app";
    info.busy = true;
    EXPECT_EQ(json::decode<PeerInfo>(json::encode(info)), info);
    // Only pid is absent from this text, so the throw can be pinned on that key.
    EXPECT_THROW(
        json::decodeText<PeerInfo>(R"({"build":7,"ipc_protocol":2,"minimum_peer_protocol":1,"version":"1"})"),
        JSONDecodingError);
    PeerInfo unknown = PeerInfo::unknown();
    EXPECT_EQ(json::encodeText(unknown),
              R"({"build":0,"ipc_protocol":1,"minimum_peer_protocol":1,"pid":0,"version":"unknown"})");
}

SystemTime at(std::int64_t seconds) {
    return SystemTime(std::chrono::seconds(seconds));
}

// Catches an off-by-one at either end of the fresh window.
TEST(UpdateMarkerTests, FreshForTwoMinutesAndFiveSecondsAhead) {
    UpdateMarker marker{1, 10, std::nullopt, at(1'000'000)};
    struct Case {
        std::chrono::milliseconds offset;
        bool fresh;
    };
    // The upper end is exclusive: 119,999 ms is still fresh, 120 s is not. Negative offsets stand
    // for a clock reading earlier than the start.
    for (const Case& c : std::vector<Case>{
             {0ms, true}, {119s, true}, {119'999ms, true}, {120s, false}, {-5s, true}, {-6s, false}}) {
        SCOPED_TRACE(c.offset.count());
        EXPECT_EQ(marker.isFresh(marker.startedAt + c.offset), c.fresh);
    }
}

// Catches a marker written where readers do not look, a missing folder not created, fractions or
// offsets accepted, and a broken file read as a marker.
TEST(UpdateMarkerTests, WritesAndReadsTheFileBesideTheSocket) {
    testing::SocketFolder folder;
    // The test does not create the support folder itself, so write has to, with access for the
    // owner only.
    const fs::path socket = folder.path() / "support" / "ipc.sock";
    const fs::path file = UpdateMarker::url(socket);
    EXPECT_EQ(file, folder.path() / "support" / "updating.json");

    // The 700 ms are dropped on writing, so the marker read back equals one at the whole second.
    UpdateMarker marker{4242, 211, 212, at(1'738'315'800) + 700ms};
    marker.write(file);
    struct stat info {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, R"({"from_build":211,"pid":4242,"started_at":"2025-01-31T09:30:00Z","to_build":212})");
    EXPECT_EQ(UpdateMarker::read(file), (UpdateMarker{4242, 211, 212, at(1'738'315'800)}));

    struct Case {
        std::string json;
        std::optional<UpdateMarker> marker;
    };
    // The first row shows that to_build may be missing. Its leap day exists in 2024, while the
    // same day in 2023 is rejected.
    for (const Case& c : std::vector<Case>{
             {R"({"pid":1,"from_build":2,"started_at":"2024-02-29T23:59:59Z"})",
              UpdateMarker{1, 2, std::nullopt, at(1'709'251'199)}},
             {R"({"from_build":2,"started_at":"2025-01-31T09:30:00Z"})", std::nullopt},
             {R"({"pid":1,"from_build":2,"started_at":"2025-01-31T09:30:00.5Z"})", std::nullopt},
             {R"({"pid":1,"from_build":2,"started_at":"2025-01-31T09:30:00+01:00"})", std::nullopt},
             {R"({"pid":1,"from_build":2,"started_at":"2023-02-29T09:30:00Z"})", std::nullopt},
             {R"({"pid":1,"from_build":2,"started_at":1738315800})", std::nullopt},
             {"{", std::nullopt},
         }) {
        SCOPED_TRACE(c.json);
        // The temporary stream truncates the old text and closes at the end of the statement, so
        // read sees the whole new text.
        std::ofstream(file) << c.json;
        EXPECT_EQ(UpdateMarker::read(file), c.marker);
    }

    UpdateMarker::remove(file);
    EXPECT_FALSE(fs::exists(file));
    UpdateMarker::remove(file);  // a missing file is no error
    EXPECT_EQ(UpdateMarker::read(file), std::nullopt);
    // A folder at the marker's path exists but holds no text, and must also read as no marker.
    fs::create_directory(file);
    EXPECT_EQ(UpdateMarker::read(file), std::nullopt);
}

}  // namespace
}  // namespace clipmoor
