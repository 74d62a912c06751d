#pragma once
// The version of an app bundle as its information property list states it
// (X.app/Contents/Info.plist, XML or binary): the marketing version and the build number that
// decides which of two copies is newer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

struct BundleVersion {
    std::string version;
    std::int64_t build = 0;

    // CFBundleShortVersionString (else "0.0.0") and CFBundleVersion, which must be a decimal
    // integer (an optional sign, ASCII digits, nothing else). None when the file cannot be read or
    // parsed, its top level is no dictionary, or the build is missing or not such an integer.
    static std::optional<BundleVersion> read(const std::filesystem::path& bundle);

    // CFBundleIdentifier when it is text; none otherwise. Never fails.
    static std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle);

    // A top-level value of the bundle's information property list when it is text; none when the
    // file cannot be read or parsed, or the key is missing or holds another type. Never fails.
    static std::optional<std::string> infoText(const std::filesystem::path& bundle, const std::string& key);

    // "1.4.0 (212)".
    std::string description() const;

    // The version text people and reports read, key by key: CFBundleShortVersionString (else
    // "0.0.0"), " (", CFBundleVersion (else "0"), ")", each used when it is text, whatever the other
    // holds: "1.4.2 (0)" for a bundle without a build. Never fails.
    static std::string text(const std::filesystem::path& bundle);

    friend bool operator==(const BundleVersion&, const BundleVersion&) = default;

    static auto jsonFields() {
        return std::tuple{json::field("version", &BundleVersion::version),
                          json::field("build", &BundleVersion::build)};
    }
};

}  // namespace clipmoor
