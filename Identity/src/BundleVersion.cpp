/*
 * Turns the text values of a bundle's Info.plist into a version, with two degrees of strictness.
 * read() gives nothing without an integer build, while text() fills each missing part with a
 * default. Nothing is cached, so a bundle replaced on disk shows its new values at the next call.
 */
#include "Identity/BundleVersion.h"

#include "DemoCore/json/DecimalInteger.h"
#include "Identity/AppIdentity.h"
#include "Identity/InfoPlist.h"

namespace clipmoor {

namespace fs = std::filesystem;

std::optional<BundleVersion> BundleVersion::read(const fs::path& bundle) {
    auto info = infoplist::readTextValues(bundle);
    if (!info)
        return std::nullopt;
    // A build stored as a plist integer instead of text is absent from this map and so counts as
    // missing.
    auto buildText = info->find("CFBundleVersion");
    if (buildText == info->end())
        return std::nullopt;
    std::optional<std::int64_t> build = parseDecimalInteger(buildText->second);
    if (!build)
        return std::nullopt;
    auto version = info->find("CFBundleShortVersionString");
    // The version text is taken as it stands, even when empty; only the build is validated.
    return BundleVersion{version == info->end() ? "0.0.0" : version->second, *build};
}

std::optional<std::string> BundleVersion::bundleIdentifier(const fs::path& bundle) {
    return AppIdentity::bundleIdentifier(bundle);
}

std::optional<std::string> BundleVersion::infoText(const fs::path& bundle, const std::string& key) {
    auto info = infoplist::readTextValues(bundle);
    if (!info)
        return std::nullopt;
    auto found = info->find(key);
    if (found == info->end())
        return std::nullopt;
    return found->second;
}

std::string BundleVersion::text(const fs::path& bundle) {
    return infoText(bundle, "CFBundleShortVersionString").value_or("0.0.0") + " (" +
           infoText(bundle, "CFBundleVersion").value_or("0") + ")";
}

std::string BundleVersion::description() const {
    return version + " (" + std::to_string(build) + ")";
}

}  // namespace clipmoor
