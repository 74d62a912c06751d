#pragma once
// What the two programs tell each other about themselves, and how they decide which side is out
// of date: protocol constants and reserved requests, the peer record, the version-skew rule and
// the marker of an update being installed.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/time/Clock.h"

namespace clipmoor {

namespace IPCProtocol {
// The protocol of this build, and the oldest peer protocol it still talks to.
inline constexpr std::int64_t current = 2;
inline constexpr std::int64_t minimumPeer = 1;
// Reserved tool names: exchange peer records; ask an older app to reopen as the newer bundle.
inline constexpr std::string_view helloTool = "_hello";
inline constexpr std::string_view relaunchWhenIdleTool = "_relaunch_when_idle";
}  // namespace IPCProtocol

// The record each side sends about itself: as the arguments of "_hello" and as its result.
struct PeerInfo {
    std::string version;
    std::int64_t build = 0;
    std::int64_t ipcProtocol = 0;
    std::int64_t minimumPeerProtocol = 0;
    std::optional<std::string> bundlePath;
    std::int32_t pid = 0;
    std::optional<bool> busy;
    std::optional<bool> installing;

    // What a caller assumes of a peer that predates the exchange (protocol 1).
    static PeerInfo unknown();

    friend bool operator==(const PeerInfo&, const PeerInfo&) = default;

    static auto jsonFields() {
        return std::tuple{json::field("version", &PeerInfo::version),
                          json::field("build", &PeerInfo::build),
                          json::field("ipc_protocol", &PeerInfo::ipcProtocol),
                          json::field("minimum_peer_protocol", &PeerInfo::minimumPeerProtocol),
                          json::field("bundle_path", &PeerInfo::bundlePath),
                          json::field("pid", &PeerInfo::pid),
                          json::field("busy", &PeerInfo::busy),
                          json::field("installing", &PeerInfo::installing)};
    }
};

// Which side is stale when clipmoor-mcp (the helper) meets the app. Protocol numbers decide
// before build numbers; marketing versions are never compared.
class VersionSkew {
  public:
    enum class Kind { incompatible, same, appNewer, helperNewer };
    // The side that must be replaced when the two cannot talk.
    enum class StaleSide { helper, app };

    VersionSkew(const PeerInfo& helper, const PeerInfo& app);

    static VersionSkew incompatible(StaleSide side) { return VersionSkew(Kind::incompatible, side); }
    static VersionSkew same() { return VersionSkew(Kind::same, std::nullopt); }
    static VersionSkew appNewer() { return VersionSkew(Kind::appNewer, std::nullopt); }
    static VersionSkew helperNewer() { return VersionSkew(Kind::helperNewer, std::nullopt); }

    Kind kind() const { return kind_; }
    // Present exactly for `incompatible`.
    std::optional<StaleSide> staleSide() const { return staleSide_; }

    // "helper" or "app", and back; any other text gives none.
    static std::string_view text(StaleSide side);
    static std::optional<StaleSide> staleSide(std::string_view text);

    friend bool operator==(const VersionSkew&, const VersionSkew&) = default;

  private:
    VersionSkew(Kind kind, std::optional<StaleSide> side) : kind_(kind), staleSide_(side) {}

    Kind kind_;
    std::optional<StaleSide> staleSide_;
};

// The content of "updating.json" beside the socket while the app installs an update.
struct UpdateMarker {
    std::int32_t pid = 0;
    std::int64_t fromBuild = 0;
    std::optional<std::int64_t> toBuild;
    SystemTime startedAt;

    static constexpr std::chrono::seconds maxAge{120};

    // The marker's file: "updating.json" in the folder of the socket at `socketPath`, by default
    // the current identity's socket.
    static std::filesystem::path url(const std::filesystem::path& socketPath);
    static std::filesystem::path url();

    // True while `now` is less than maxAge after `startedAt` and not more than 5 seconds before it.
    bool isFresh(SystemTime now) const;

    // None when the file is missing or unreadable or is not a marker (dates only in the form
    // 2025-01-31T09:30:00Z). Never fails.
    static std::optional<UpdateMarker> read(const std::filesystem::path& file);
    // Creates the folder (mode 0700) and writes the marker atomically, `startedAt` in whole
    // seconds. Throws std::filesystem::filesystem_error.
    void write(const std::filesystem::path& file) const;
    // Deletes the file; errors, a missing file included, are ignored.
    static void remove(const std::filesystem::path& file);

    friend bool operator==(const UpdateMarker&, const UpdateMarker&) = default;
};

}  // namespace clipmoor
