#pragma once
// Preparing an iOS target for filming: the preflight, finding or building the app, a runtime that
// can run it, a clean take simulator with its status bar, appearance, location and photos, a wait
// until its accessibility service answers, and the driver. The app is not installed or started
// here: the driver's first relaunch (fresh) does that.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FlowEngine/StudioSettings.h"
#include "FlowEngine/ToolArguments.h"
#include "SimDriver/IOSDriver.h"
#include "SimDriver/XcodeProjects.h"

namespace clipmoor {

struct IOSPreparationServices {
    IOSDriverServices driver;
    // The user's home folder: the project search skips its protected folders, and the simulators'
    // folder inside it is one of the preflight's disk paths.
    std::filesystem::path home;
    // Throws the first problem that blocks filming, given the folders whose free space matters;
    // empty: no preflight.
    std::function<void(const std::vector<std::string>& diskPaths)> preflight;
    // Seconds (on the driver's clock).
    double accessibilityTimeout = 420;
    double accessibilityPoll = 2;
    double healthCheckEvery = 20;
};

class IOSPreparation {
  public:
    static constexpr int searchDepth = 4;
    static constexpr const char* defaultDevice = "iPhone 17 Pro";
    static constexpr Size defaultScreen{402, 874};

    explicit IOSPreparation(IOSPreparationServices services) : services_(std::move(services)) {}

    // Throws a ToolError: the first failure ends the preparation and nothing is undone (a taken
    // simulator stays booted, one of the app's own).
    std::shared_ptr<IOSDriver> prepare(const PrepareIOS& arguments, const std::filesystem::path& directory,
                                       const StudioSettings& settings) const;

    struct Location {
        AppBundleInfo app;
        std::optional<std::string> project;  // absent for a prebuilt app
    };
    Location locateApp(const PrepareIOS& arguments, const std::filesystem::path& directory,
                       const StudioSettings& settings) const;
    void waitForAccessibility(const std::string& udid) const;
    Size screenSize(const std::string& udid) const;

    // The path to build without asking, or none when the choice is not clear.
    static std::optional<std::string> pickProject(const std::vector<XcodeProjects::Found>& found);
    // <root>/<slug of the scheme>-<first 8 hex of the project path's hash>
    static std::filesystem::path derivedDataFolder(const std::filesystem::path& root,
                                                   const std::string& scheme, const std::string& project);
    // "…iOS-26-0" gives "26.0".
    static std::string osVersion(const std::string& runtimeIdentifier);
    // A path given by the caller, relative to the working folder, without "." and ".." parts.
    static std::filesystem::path resolve(const std::string& path, const std::filesystem::path& directory);

  private:
    IOSPreparationServices services_;
};

}  // namespace clipmoor
