#pragma once
// Where this clipmoor-mcp runs: its executable, the app bundle around it and the app version that
// bundle held at start-up. It gives the record the server presents to the app, and tells whether
// the bundle on disk has since been replaced by an update.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "IPC/IPCProtocol.h"
#include "Identity/BundleVersion.h"

namespace clipmoor {

// The bundle on disk compared with the version the process started from.
struct HelperStaleness {
    enum class Kind {
        current,   // the same build, or nothing to compare
        replaced,  // another build now: `version` holds it
        missing,   // the version cannot be read now (as while an update is copied into place)
    };

    Kind kind = Kind::current;
    std::optional<BundleVersion> version;

    static HelperStaleness current() { return {Kind::current, std::nullopt}; }
    static HelperStaleness missing() { return {Kind::missing, std::nullopt}; }
    static HelperStaleness replaced(BundleVersion version) { return {Kind::replaced, std::move(version)}; }

    friend bool operator==(const HelperStaleness&, const HelperStaleness&) = default;
};

struct HelperIdentity {
    // The version the server reports when it knows no bundle version.
    static constexpr std::string_view fallbackVersion = "0.1.0";

    std::optional<std::filesystem::path> bundle;
    std::filesystem::path executable;  // absolute, symbolic links resolved
    std::optional<BundleVersion> started;

    // The identity of an executable at this path, its bundle's version read now.
    static HelperIdentity at(const std::filesystem::path& executable);

    // The identity of this process. The executable is the running image (/proc/self/exe), read
    // once here: a client may have started the server through PATH, and once an update swaps the
    // bundle the link no longer names a file. Only when the image cannot be read does the first
    // argument count, made absolute against the current folder with its links resolved.
    static HelperIdentity current(const std::vector<std::string>& arguments);

    // The first argument (or "clipmoor-mcp"), absolute and with symbolic links resolved as far as
    // they exist.
    static std::filesystem::path resolvedPath(const std::vector<std::string>& arguments);

    // X.app for X.app/<any>/<any>/<executable>, exactly when the extension is "app".
    static std::optional<std::filesystem::path> enclosingApp(const std::filesystem::path& executable);

    // "0.1.0" and build 0 without a started version.
    std::string version() const;
    std::int64_t build() const;

    // The record of the "_hello" exchange, for the process `pid`.
    PeerInfo peerInfo(pid_t pid) const;

    // Reads the bundle's Info.plist anew on every call; compares build numbers only.
    HelperStaleness staleness() const;
};

}  // namespace clipmoor
