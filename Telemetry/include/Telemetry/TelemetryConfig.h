#pragma once
// What the telemetry client sends with and where: read once at launch from the app's bundle.

#include <filesystem>
#include <optional>
#include <string>

#include "DemoCore/time/Clock.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

struct TelemetryConfig {
    // The analytics project key; none or empty: nothing is sent.
    std::optional<std::string> apiKey;
    // The base of the analytics endpoint; batches go to <host>/batch/.
    std::string host;
    // "<short version> (<build>)".
    std::string appVersion;
    std::string osVersion;
    std::string installID;
    std::string sessionID;
    // Exception messages are redacted against it.
    std::filesystem::path home;

    // The batch endpoint: the host with "batch/" appended as a path component.
    std::string batchURL() const;

    // From the bundle's Info.plist: CFBundleShortVersionString and CFBundleVersion ("0" each when
    // missing), CMAnalyticsKey with all white space trimmed (a key read from a file ends in a line
    // break), CMAnalyticsHost when it is an address the HTTP client may reach (else the built-in
    // endpoint). The install id from the defaults, a new session id of `now`.
    static TelemetryConfig fromBundle(const std::filesystem::path& bundle, UserDefaults& defaults,
                                      SystemTime now, std::string osVersion, std::filesystem::path home);

    // Built-app tests point the app at a local analytics server: {"host": ..., "key": ...} with a
    // host that is http or https to a literal loopback address. Anything else changes nothing.
    bool applyTestAnalytics(const std::string& json);
};

}  // namespace clipmoor
