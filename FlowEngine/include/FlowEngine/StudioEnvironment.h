#pragma once
// What the studio asks of the machine beyond the prepared driver: the developer's projects under a
// folder (for list_targets) and the doctor's rows about the tool chain, the automation tool, the
// desktop permissions, the displays and one project. The app's implementation sits above the
// simulator and desktop modules; tests script one.
//
// Threads: called from the studio's tool calls and from the doctor outside the gate; every member
// must be safe from any thread. Blocking; nothing throws except where stated.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/doctor/EnvironmentChecks.h"

namespace clipmoor {

class StudioEnvironment {
  public:
    struct FoundProject {
        std::string path;
        std::string kind;  // "project" or "workspace"
    };

    virtual ~StudioEnvironment() = default;

    // Projects and workspaces at most four folders below `root`, in search order.
    virtual std::vector<FoundProject> searchProjects(const std::filesystem::path& root,
                                                     const std::filesystem::path& home) = 0;
    // The scheme names of one project; none when the listing fails.
    virtual std::optional<std::vector<std::string>> schemes(const std::string& path) = 0;
    // Folders under `root` that are left out of the search because the system guards them.
    virtual std::vector<std::filesystem::path> unsearchedFolders(const std::filesystem::path& root,
                                                                 const std::filesystem::path& home) = 0;

    // The environment rows (host, tool chain as `ios` says, disk space of `diskPaths`, connection).
    virtual std::vector<DoctorCheck> environmentChecks(
        EnvironmentChecks::IOSRows ios, const std::vector<std::filesystem::path>& diskPaths) = 0;
    // The automation tool's row ("axe").
    virtual DoctorCheck automationToolCheck() = 0;
    // The desktop permissions row ("permissions") with the live state.
    virtual DoctorCheck permissionsCheck() = 0;
    // The displays row ("displays").
    virtual DoctorCheck displaysCheck() = 0;
    // The first problem that keeps the project from being prepared with that scheme, or none;
    // `schemes` is the listing to check the scheme against, when there is one.
    virtual std::optional<ToolError> projectProblem(
        const std::string& path, const std::optional<std::string>& scheme,
        const std::optional<std::vector<std::string>>& schemes) = 0;
};

}  // namespace clipmoor
