/*
 * Gathers what a telemetry client needs to know: versions, key, host, ids and home folder.
 * fromBundle() fills it from the bundle's info texts, the build settings and the user defaults.
 * applyTestAnalytics() can then point it at a server on this machine, which must happen before the
 * config is handed to a client, as the client keeps its own copy.
 */
#include "Telemetry/TelemetryConfig.h"

#include "BuildSettings/BuildSettings.h"
#include "DemoCore/net/HttpClient.h"
#include "DemoCore/text/TrimmedText.h"
#include "Identity/BundleVersion.h"
#include "Telemetry/InstallState.h"

namespace clipmoor {
namespace {

constexpr const char* whiteSpace = " \t\r\n\v\f";

}  // namespace

// A host ending in "/t" and one ending in "/t/" both give "/t/batch/".
std::string TelemetryConfig::batchURL() const {
    return host.ends_with('/') ? host + "batch/" : host + "/batch/";
}

TelemetryConfig TelemetryConfig::fromBundle(const std::filesystem::path& bundle, UserDefaults& defaults,
                                            SystemTime now, std::string osVersion,
                                            std::filesystem::path home) {
    TelemetryConfig config;
    // "1.4.0" and "212" give "1.4.0 (212)"; a missing text counts as "0".
    config.appVersion = BundleVersion::infoText(bundle, "CFBundleShortVersionString").value_or("0") + " (" +
                        BundleVersion::infoText(bundle, "CFBundleVersion").value_or("0") + ")";
    // Without the entry the key stays unset. One of only white space becomes empty, which
    // TelemetryService::start() also treats as no key.
    if (auto key = BundleVersion::infoText(bundle, "CMAnalyticsKey"))
        config.apiKey = std::string(ascii::trimmed(*key, whiteSpace));
    config.host = build::analyticsHost;
    // An override that is not an allowed URL is ignored and the built-in host stays.
    if (auto host = BundleVersion::infoText(bundle, "CMAnalyticsHost"); host && net::isAllowedURL(*host))
        config.host = *host;
    config.osVersion = std::move(osVersion);
    config.installID = TelemetryState::installID(defaults);
    config.sessionID = TelemetryState::makeSessionID(now);
    config.home = std::move(home);
    return config;
}

// Needs both texts and a loopback host, so test settings cannot send events to another machine.
// Everything is checked before the first assignment, so a refused text leaves the config
// unchanged.
bool TelemetryConfig::applyTestAnalytics(const std::string& json) {
    try {
        const JSONValue given = JSONValue::parse(json);
        const auto host = given.get("host") ? given.get("host")->stringValue() : std::nullopt;
        const auto key = given.get("key") ? given.get("key")->stringValue() : std::nullopt;
        if (!host || !key || !net::isLoopbackURL(*host))
            return false;
        this->host = *host;
        apiKey = std::string(ascii::trimmed(*key, whiteSpace));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace clipmoor
