#pragma once
// One booted simulator, addressed by its UDID: status bar, appearance, privacy grants, media,
// location, install, launch in a locale and screenshots, each one `xcrun simctl` command with a
// fixed time-out; and the facts of a built iOS app bundle.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SimDriver/Simctl.h"

namespace clipmoor {

struct AppBundleInfo {
    std::string path;
    std::string bundleId;
    std::string name;
    std::optional<std::string> minimumOS;

    // Reads Info.plist at the top of the bundle folder (the flat iOS layout). Throws "not_found".
    static AppBundleInfo read(const std::string& path);

    bool operator==(const AppBundleInfo&) const = default;
};

class SimDevice {
  public:
    SimDevice(Simctl simctl, std::string udid, std::string name)
        : simctl_(std::move(simctl)), udid_(std::move(udid)), name_(std::move(name)) {}

    const std::string& udid() const { return udid_; }
    const std::string& name() const { return name_; }

    // Services the simulator cannot grant ahead of time (lower case).
    static const std::set<std::string>& ungrantablePrivacyServices();
    // The largest screenshot read back.
    static constexpr std::size_t maxScreenshotBytes = 64 * 1024 * 1024;

    void overrideStatusBar(const std::string& time) const;
    // "light" or "dark"; anything else is "bad_request" before any command runs.
    void setAppearance(const std::string& appearance) const;
    // Throws "bad_request" naming the services that cannot be granted ahead.
    static void validatePrivacy(const std::vector<std::string>& services);
    void grant(const std::vector<std::string>& services, const std::string& bundleId) const;
    void addMedia(const std::vector<std::string>& files) const;
    void setLocation(double latitude, double longitude) const;
    void install(const std::string& appPath) const;
    // Never fail: ending an app that does not run, or removing one that is not installed, is quiet.
    void uninstall(const std::string& bundleId) const noexcept;
    void terminate(const std::string& bundleId) const noexcept;
    // Throws "launch_failed" with the failed command's hint; environment keys must be identifiers
    // ("bad_request" otherwise, before any command runs).
    void launch(const std::string& bundleId, const std::vector<std::string>& arguments,
                const std::optional<std::string>& locale,
                const std::map<std::string, std::string>& environment) const;
    // PNG bytes of the screen, taken through a file in a private temporary folder that is removed.
    std::string screenshot() const;

    // Every key prefixed with SIMCTL_CHILD_.
    static std::map<std::string, std::string> childEnvironment(
        const std::map<std::string, std::string>& environment);
    // The four locale arguments of a launch: -AppleLanguages (<language>) -AppleLocale <locale>.
    static std::vector<std::string> localeArguments(const std::string& locale);

  private:
    Simctl simctl_;
    std::string udid_;
    std::string name_;
};

}  // namespace clipmoor
