/*
 * Settles which of two fixed identities, release or development, this process runs under. The
 * running image is first turned into a main bundle, and resolve() then tries that bundle,
 * CLIPMOOR_APP and the .app around the executable in that order, with release as the last resort.
 * A bundle's identifier is only compared with the release one, so a foreign identifier never ends
 * up in an identity resolved here. current() does this once and keeps the answer for the life of
 * the process.
 */
#include "Identity/AppIdentity.h"

#include <system_error>
#include <utility>

#include "BuildSettings/BuildSettings.h"
#include "Identity/BundleLayout.h"
#include "ProcessInputs.h"

namespace clipmoor {

namespace {

namespace fs = std::filesystem;

// A folder's name extension, also when the path ends in a separator ("X.app/").
bool hasAppExtension(const fs::path& folder) {
    // "X.app/" has an empty filename(), but its parent_path() is "X.app". The extension match is
    // case-sensitive, so "X.App" is no app.
    const fs::path name = folder.has_filename() ? folder.filename() : folder.parent_path().filename();
    return name.extension() == ".app";
}

// Absolute against the current folder, symbolic links resolved (as far as the path exists).
fs::path resolvedExecutable(const fs::path& executable) {
    std::error_code error;
    fs::path absolute = fs::absolute(executable, error);
    if (error) {
        absolute = executable;
    }
    fs::path canonical = fs::weakly_canonical(absolute, error);
    // If resolving fails, dot-dot parts are still folded away, because the enclosing bundle is
    // found by counting levels.
    return error ? absolute.lexically_normal() : canonical;
}

AppIdentity identityOfApp(const fs::path& appBundle) {
    return AppIdentity(AppIdentity::bundleIdentifier(appBundle));
}

}  // namespace

AppIdentity::AppIdentity(std::string bundleID, std::string displayName, bool isDev)
    : bundleID(std::move(bundleID)), displayName(std::move(displayName)), isDev(isDev) {}

// A missing identifier never equals the release text, so a bundle without a readable one is
// development.
AppIdentity::AppIdentity(std::optional<std::string_view> bundleID)
    : AppIdentity(bundleID == std::string_view(build::releaseBundleID) ? release() : development()) {}

AppIdentity AppIdentity::release() {
    return AppIdentity(build::releaseBundleID, "Clipmoor", false);
}

AppIdentity AppIdentity::development() {
    return AppIdentity(std::string(build::releaseBundleID) + ".dev", "Clipmoor Dev", true);
}

const AppIdentity& AppIdentity::current() {
    // A function-local static: concurrent first callers wait for the one resolution.
    static const AppIdentity identity = [] {
        const MainBundle bundle = MainBundle::ofImage(detail::runningImage());
        return resolve(bundle.folder, bundle.bundleID, detail::startArgument(), processEnvironment());
    }();
    return identity;
}

AppIdentity AppIdentity::resolve(const fs::path& bundleURL, const std::optional<std::string>& bundleID,
                                 const fs::path& executable, const EnvironmentMap& environment) {
    const fs::path executablePath = resolvedExecutable(executable);
    if (hasAppExtension(bundleURL)) {
        return AppIdentity(bundleID);
    }
    // A non-empty value ends the search even when it names no bundle: the identifier is then
    // missing and the result is development, not the enclosing app's identity.
    if (auto app = environment.find("CLIPMOOR_APP"); app != environment.end() && !app->second.empty()) {
        return identityOfApp(app->second);
    }
    if (auto app = enclosingAppBundle(executablePath)) {
        return identityOfApp(*app);
    }
    return release();
}

std::optional<fs::path> AppIdentity::enclosingAppBundle(const fs::path& executable) {
    // "/a/X.app/Contents/MacOS/tool" gives "/a/X.app". The two folder names between are not
    // checked, so Contents/Helpers works as well.
    fs::path bundle = executable.parent_path().parent_path().parent_path();
    if (!hasAppExtension(bundle)) {
        return std::nullopt;
    }
    return bundle;
}

std::string AppIdentity::description() const {
    return displayName + " (" + bundleID + ")";
}

std::ostream& operator<<(std::ostream& out, const AppIdentity& identity) {
    return out << identity.description();
}

MainBundle MainBundle::ofImage(const fs::path& image) {
    const fs::path macOS = image.parent_path();
    // A helper in Contents/Helpers gets its own folder instead of the .app, so resolve() passes
    // its first step and still considers CLIPMOOR_APP.
    if (auto app = AppIdentity::enclosingAppBundle(image); app && BundleLayout::isProgramOf(image, *app)) {
        return {*app, AppIdentity::bundleIdentifier(*app)};
    }
    return {macOS, std::nullopt};
}

MainBundle MainBundle::current() {
    return ofImage(detail::runningImage());
}

}  // namespace clipmoor
