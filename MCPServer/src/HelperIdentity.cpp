/*
 * Works out which executable and app bundle this helper runs from, and whether that bundle has
 * changed since the start. The bundle's version is read once when the identity is built and kept
 * as the baseline; staleness() reads the bundle again on each call and compares. A helper outside
 * an app has no baseline, so it reports the fallback version and build 0.
 */
#include "MCPServer/HelperIdentity.h"

#include <string_view>
#include <system_error>

#include "Identity/AppIdentity.h"

namespace clipmoor {
namespace fs = std::filesystem;
namespace {

fs::path runningImage() {
    std::error_code error;
    std::string image = fs::read_symlink("/proc/self/exe", error).string();
    if (error)
        return {};
    // Linux adds this suffix to the link target once the running file is unlinked, as when an
    // update replaces it. Cutting it off gives the path where the new file is expected:
    // "/a/clipmoor-mcp (deleted)" becomes "/a/clipmoor-mcp".
    constexpr std::string_view deleted = " (deleted)";
    if (image.ends_with(deleted))
        image.resize(image.size() - deleted.size());
    return image;
}

}  // namespace

HelperIdentity HelperIdentity::at(const fs::path& executable) {
    HelperIdentity identity;
    identity.executable = executable;
    identity.bundle = enclosingApp(executable);
    if (identity.bundle)
        identity.started = BundleVersion::read(*identity.bundle);
    return identity;
}

HelperIdentity HelperIdentity::current(const std::vector<std::string>& arguments) {
    fs::path image = runningImage();
    return at(image.empty() ? resolvedPath(arguments) : image);
}

fs::path HelperIdentity::resolvedPath(const std::vector<std::string>& arguments) {
    fs::path path = arguments.empty() || arguments.front().empty() ? fs::path("clipmoor-mcp")
                                                                   : fs::path(arguments.front());
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        return path;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute : resolved;
}

std::optional<fs::path> HelperIdentity::enclosingApp(const fs::path& executable) {
    return AppIdentity::enclosingAppBundle(executable);
}

std::string HelperIdentity::version() const {
    return started ? started->version : std::string(fallbackVersion);
}

std::int64_t HelperIdentity::build() const {
    return started ? started->build : 0;
}

PeerInfo HelperIdentity::peerInfo(pid_t pid) const {
    PeerInfo info;
    info.version = version();
    info.build = build();
    info.ipcProtocol = IPCProtocol::current;
    info.minimumPeerProtocol = IPCProtocol::minimumPeer;
    if (bundle)
        info.bundlePath = bundle->string();
    info.pid = static_cast<std::int32_t>(pid);
    return info;
}

HelperStaleness HelperIdentity::staleness() const {
    if (!bundle)
        return started ? HelperStaleness::missing() : HelperStaleness::current();
    // Without a baseline neither test below can hold, so the result is current whatever is on disk
    // now.
    std::optional<BundleVersion> now = BundleVersion::read(*bundle);
    if (started && !now)
        return HelperStaleness::missing();
    // Only the build number counts: a changed version string with the same build stays current.
    if (started && now->build != started->build)
        return HelperStaleness::replaced(*now);
    return HelperStaleness::current();
}

}  // namespace clipmoor
