#pragma once
// The developer's Xcode projects: finding projects and workspaces under a folder (never inside
// dependency, build, hidden or protected home folders), listing their schemes, checking a chosen
// project and scheme before a build, and building it for the iOS Simulator.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "SimDriver/SimDevice.h"
#include "SimDriver/SimTools.h"

namespace clipmoor {

class XcodeProjects {
  public:
    struct Found {
        std::string path;
        std::string kind;  // "project" or "workspace"
        std::vector<std::string> schemes;

        bool operator==(const Found&) const = default;
    };

    struct BuildRequest {
        std::string path;
        std::string scheme;
        std::string configuration;
        std::filesystem::path derivedData;
    };

    static const std::vector<std::string>& skippedFolderNames();
    static const std::vector<std::string>& protectedFolderNames();

    explicit XcodeProjects(SimContext context) : context_(std::move(context)) {}

    // Projects and workspaces at most `maxDepth` folders below the root, depth first, each folder's
    // entries in path order. Never fails.
    static std::vector<Found> search(const std::filesystem::path& root, int maxDepth,
                                     const std::filesystem::path& home);
    // The protected home folders that lie strictly inside the root, in their fixed order.
    static std::vector<std::filesystem::path> unsearchedFolders(const std::filesystem::path& root,
                                                                const std::filesystem::path& home);
    // The scheme names of `xcodebuild -list -json`. Throws the runner's errors.
    std::vector<std::string> schemes(const std::string& path) const;
    // The schemes of the listing output (read from its first "{"); empty when nothing usable is there.
    static std::vector<std::string> parseSchemes(std::string_view output);
    // The first problem that keeps the project from building as named, or none.
    static std::optional<ToolError> resolve(const std::string& path, const std::string& scheme,
                                            const std::optional<std::vector<std::string>>& schemes);

    // Builds for the generic iOS Simulator and returns the built app. Throws the classified build
    // error, the runner's errors, "no_app_target" or "not_found".
    AppBundleInfo build(const BuildRequest& request) const;
    static std::vector<std::string> buildArguments(const BuildRequest& request);
    static std::optional<std::string> appPath(std::string_view buildSettings);

  private:
    SimContext context_;
};

}  // namespace clipmoor
