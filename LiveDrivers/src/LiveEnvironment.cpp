/*
 * Answers the studio's questions about the machine: which Xcode projects lie under a folder, what
 * schemes they have, and whether tools, permissions and displays are ready. Each call passes the
 * stored services to the matching checker and converts the result where the types differ. It keeps
 * no results between calls.
 */
#include "LiveDrivers/LiveEnvironment.h"

#include "MacDriver/MacChecks.h"
#include "SimDriver/XcodeProjects.h"

namespace clipmoor {
namespace {

constexpr int searchDepth = 4;

}  // namespace

std::vector<StudioEnvironment::FoundProject> LiveEnvironment::searchProjects(
    const std::filesystem::path& root, const std::filesystem::path& home) {
    std::vector<FoundProject> found;
    for (const XcodeProjects::Found& project : XcodeProjects::search(root, searchDepth, home))
        found.push_back(FoundProject{project.path, project.kind});
    return found;
}

// A failed listing gives nullopt, which callers can tell apart from a project that lists no
// schemes.
std::optional<std::vector<std::string>> LiveEnvironment::schemes(const std::string& path) {
    try {
        return XcodeProjects(services_.context).schemes(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::filesystem::path> LiveEnvironment::unsearchedFolders(const std::filesystem::path& root,
                                                                      const std::filesystem::path& home) {
    return XcodeProjects::unsearchedFolders(root, home);
}

std::vector<DoctorCheck> LiveEnvironment::environmentChecks(
    EnvironmentChecks::IOSRows ios, const std::vector<std::filesystem::path>& diskPaths) {
    // Works on a copy, so the stored checks keep their own disk paths. The given folders replace
    // those paths rather than adding to them.
    EnvironmentChecks checks = services_.checks;
    checks.diskPaths.clear();
    for (const std::filesystem::path& path : diskPaths)
        checks.diskPaths.push_back(path.string());
    return checks.run(ios);
}

DoctorCheck LiveEnvironment::automationToolCheck() {
    return AXe::healthCheck(services_.axe, services_.context);
}

DoctorCheck LiveEnvironment::permissionsCheck() {
    return MacChecks::permissionsCheck(services_.permissions);
}

DoctorCheck LiveEnvironment::displaysCheck() {
    // Without a display counter, one display is assumed.
    return MacChecks::displaysCheck(services_.displays ? services_.displays() : 1);
}

std::optional<ToolError> LiveEnvironment::projectProblem(
    const std::string& path, const std::optional<std::string>& scheme,
    const std::optional<std::vector<std::string>>& schemes) {
    // A missing scheme and an empty one look the same to resolve.
    return XcodeProjects::resolve(path, scheme.value_or(""), schemes);
}

}  // namespace clipmoor
