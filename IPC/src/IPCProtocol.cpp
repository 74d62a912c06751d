/*
 * Decides which of two peers is older and whether they can talk, and keeps the update marker as a
 * JSON file beside the socket. The marker is written atomically with its date as text; reading it
 * back gives none for whatever cannot be used, and isFresh then judges its age separately.
 */
#include "IPC/IPCProtocol.h"

#include <unistd.h>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/ISO8601.h"
#include "FileSystem.h"
#include "IPC/IPCPaths.h"

namespace clipmoor {
namespace {

// The marker as it is written: the date as its text.
struct MarkerFile {
    // write fills these by position, so a changed member order must be matched there.
    std::int32_t pid = 0;
    std::int64_t fromBuild = 0;
    std::optional<std::int64_t> toBuild;
    std::string startedAt;

    static auto jsonFields() {
        return std::tuple{
            json::field("pid", &MarkerFile::pid), json::field("from_build", &MarkerFile::fromBuild),
            json::field("to_build", &MarkerFile::toBuild), json::field("started_at", &MarkerFile::startedAt)};
    }
};

// A marker is a few dozen bytes.
constexpr std::size_t maxMarkerBytes = 64 * 1024;

}  // namespace

// Build 0 ranks below a positive build of the same protocol.
PeerInfo PeerInfo::unknown() {
    PeerInfo info;
    info.version = "unknown";
    info.build = 0;
    info.ipcProtocol = 1;
    info.minimumPeerProtocol = 1;
    info.pid = 0;
    return info;
}

VersionSkew::VersionSkew(const PeerInfo& helper, const PeerInfo& app) : kind_(Kind::same) {
    // The protocol decides and the build only breaks a tie: protocol 2 build 50 is older than
    // protocol 3 build 10.
    const bool helperOlder = helper.ipcProtocol != app.ipcProtocol ? helper.ipcProtocol < app.ipcProtocol
                                                                   : helper.build < app.build;
    // One side's minimum is enough to part them: a helper at 2 and an app at 3 that requires 3 are
    // incompatible, with the helper stale.
    if (helper.ipcProtocol < app.minimumPeerProtocol || app.ipcProtocol < helper.minimumPeerProtocol) {
        kind_ = Kind::incompatible;
        staleSide_ = helperOlder ? StaleSide::helper : StaleSide::app;
    } else if (helper.ipcProtocol == app.ipcProtocol && helper.build == app.build) {
        kind_ = Kind::same;
    } else {
        kind_ = helperOlder ? Kind::appNewer : Kind::helperNewer;
    }
}

std::string_view VersionSkew::text(StaleSide side) {
    return side == StaleSide::helper ? "helper" : "app";
}

std::optional<VersionSkew::StaleSide> VersionSkew::staleSide(std::string_view text) {
    if (text == "helper")
        return StaleSide::helper;
    if (text == "app")
        return StaleSide::app;
    return std::nullopt;
}

std::filesystem::path UpdateMarker::url(const std::filesystem::path& socketPath) {
    return socketPath.parent_path() / "updating.json";
}

std::filesystem::path UpdateMarker::url() {
    return url(IPCPaths::socketURL());
}

// An age of exactly maxAge is no longer fresh. A start up to 5 s ahead of now still counts, which
// allows for a clock set back slightly.
bool UpdateMarker::isFresh(SystemTime now) const {
    return now - startedAt < maxAge && now >= startedAt - std::chrono::seconds(5);
}

std::optional<UpdateMarker> UpdateMarker::read(const std::filesystem::path& file) {
    std::optional<std::string> bytes = readSmallFile(file, maxMarkerBytes);
    if (!bytes)
        return std::nullopt;
    try {
        auto stored = json::decodeText<MarkerFile>(*bytes);
        // A date that does not parse voids the whole marker, since its age could not be judged.
        std::optional<SystemTime> startedAt = parseISO8601(stored.startedAt);
        if (!startedAt)
            return std::nullopt;
        return UpdateMarker{stored.pid, stored.fromBuild, stored.toBuild, *startedAt};
    } catch (const JSONDecodingError&) {
        return std::nullopt;
    }
}

void UpdateMarker::write(const std::filesystem::path& file) const {
    createPrivateFolders(file.parent_path());
    writeFileAtomically(file,
                        json::encodeText(MarkerFile{pid, fromBuild, toBuild, iso8601String(startedAt)}));
}

// The result of unlink is ignored, so removing a marker that is already gone is no error.
void UpdateMarker::remove(const std::filesystem::path& file) {
    ::unlink(file.c_str());
}

}  // namespace clipmoor
