#pragma once
// The machine as list_targets and the doctor see it: Xcode projects through the simulator driver,
// the environment checks, the automation tool's health, the desktop permissions and the number of
// displays.

#include <cstddef>
#include <functional>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "FlowEngine/StudioEnvironment.h"
#include "MacDriver/MacPermissions.h"
#include "SimDriver/AXe.h"
#include "SimDriver/SimTools.h"

namespace clipmoor {

class LiveEnvironment final : public StudioEnvironment {
  public:
    struct Services {
        EnvironmentChecks checks;
        SimContext context;
        AXeSource axe;
        // Outlives the environment.
        MacPermissions& permissions;
        // The number of screens attached (the app reads it on its main thread).
        std::function<std::size_t()> displays;
    };

    explicit LiveEnvironment(Services services) : services_(std::move(services)) {}

    std::vector<FoundProject> searchProjects(const std::filesystem::path& root,
                                             const std::filesystem::path& home) override;
    std::optional<std::vector<std::string>> schemes(const std::string& path) override;
    std::vector<std::filesystem::path> unsearchedFolders(const std::filesystem::path& root,
                                                         const std::filesystem::path& home) override;
    std::vector<DoctorCheck> environmentChecks(EnvironmentChecks::IOSRows ios,
                                               const std::vector<std::filesystem::path>& diskPaths) override;
    DoctorCheck automationToolCheck() override;
    DoctorCheck permissionsCheck() override;
    DoctorCheck displaysCheck() override;
    std::optional<ToolError> projectProblem(const std::string& path, const std::optional<std::string>& scheme,
                                            const std::optional<std::vector<std::string>>& schemes) override;

  private:
    Services services_;
};

}  // namespace clipmoor
