/*
 * Gathers facts about the computer, such as system version, free disk space and network
 * reachability, and turns each into a check row. The command runner, disk reader and network probe
 * are passed in, with default versions defined here, so the checks depend on what the constructor
 * was given. Facts that cannot be read, or do not apply to this system, give a skipped row rather
 * than a failure. A failed or warning row is built from a tool error, whose hint becomes the row's
 * text.
 */
#include "DemoCore/doctor/EnvironmentChecks.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <utility>

#include "BuildSettings/BuildSettings.h"
#include "DemoCore/doctor/HealthProbe.h"

extern char** environ;

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Divides by 1024 three times over, so 5368709120 bytes read "5.0 GB".
std::string gigabytes(std::int64_t bytes) {
    // "5.0 GB" in every locale: to_chars never uses the locale's decimal comma.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(bytes) / 1073741824.0,
                                   std::chars_format::fixed, 1)
                         .ptr;
    return std::string(text, end) + " GB";
}

bool pathExists(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing. The error_code overloads report trouble without throwing.
    return fs::exists(fs::symlink_status(path, error)) || fs::exists(path, error);
}

}  // namespace

// Joins the names to the folder without looking at the disk: "/usr/bin" gives
// "/usr/bin/xcode-select" and "/usr/bin/xcrun".
EnvironmentChecks::DeveloperTools EnvironmentChecks::DeveloperTools::in(const std::string& folder) {
    fs::path base(folder);
    return DeveloperTools{(base / "xcode-select").string(), (base / "xcrun").string()};
}

// The environment and host are recorded once, here; later changes to the process environment do
// not reach this object's copy.
EnvironmentChecks::EnvironmentChecks(Runner run, OSVersion osVersion,
                                     std::vector<std::string> applicationsFolders,
                                     std::vector<std::string> diskPaths, FreeBytesReader freeBytes,
                                     std::optional<NetworkProbe> network)
    : runCommand(std::move(run)),
      osVersion(osVersion),
      applicationsFolders(std::move(applicationsFolders)),
      diskPaths(std::move(diskPaths)),
      freeBytes(std::move(freeBytes)),
      network(std::move(network)),
      processEnvironment(currentEnvironment()),
      host(HostSystem::current()),
      serviceHost(build::serviceHost),
      serviceDomain(build::serviceDomain) {}

std::optional<Shell::Result> EnvironmentChecks::defaultRun(const std::string& executable,
                                                           const std::vector<std::string>& arguments,
                                                           double timeoutSeconds) {
    Shell::Options options;
    options.timeout = std::chrono::duration<double>(timeoutSeconds);
    try {
        return Shell::run(executable, arguments, options);
    } catch (const std::exception&) {
        // A command that could not be run becomes an empty result, so callers must test for one
        // instead of catching exceptions.
        return std::nullopt;
    }
}

std::optional<std::int64_t> EnvironmentChecks::defaultFreeBytes(const std::string& path) {
    // A folder that does not exist yet is measured on the volume of its nearest existing ancestor.
    fs::path location(path);
    // With only "/a" present, "/a/b/c" is measured at "/a". The second condition ends the walk at
    // "/", whose parent is itself; a relative path with no existing part ends up empty.
    while (!pathExists(location) && location.has_relative_path())
        location = location.parent_path();
    if (location.empty())
        return std::nullopt;
    struct statvfs volume {};
    if (::statvfs(location.c_str(), &volume) != 0)
        return std::nullopt;
    // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. Both are widened before multiplying, as a product in a narrower type
    // could overflow.
    return static_cast<std::int64_t>(volume.f_bavail) * static_cast<std::int64_t>(volume.f_frsize);
}

bool EnvironmentChecks::healthProbe() {
    return HealthProbe::answers(HealthProbe::serviceURL(build::serviceHost));
}

std::map<std::string, std::string> EnvironmentChecks::currentEnvironment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // Splits at the first equals sign only, so "A=b=c" gives "A" the value "b=c". For a
        // repeated name emplace keeps the first value.
        std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return variables;
}

DoctorCheck EnvironmentChecks::macOSCheck() const {
    const std::string id = "macos";
    const std::string title = "macOS version";
    // Other systems get a skipped row without an error, so blockingError does not stop at this
    // check there.
    if (host.kind != HostSystem::Kind::macOS) {
        std::string detail = "Not macOS: " + host.name;
        if (!host.kernel.empty() && host.kernel != host.name)
            detail += ", kernel " + host.kernel;
        detail += "; the macOS " + std::to_string(minimumMacOSMajor) + " minimum does not apply.";
        return DoctorCheck{id, title, DoctorCheck::Status::skip, detail, std::nullopt};
    }
    std::string version = osVersion.text();
    // Compares the major number alone; any release of the minimum major version passes.
    if (osVersion.major < minimumMacOSMajor) {
        ToolError error("macos_too_old",
                        "macOS " + version + " is too old: Clipmoor needs macOS " +
                            std::to_string(minimumMacOSMajor) + " or later.",
                        JSONValue::object({{"version", version}}));
        return DoctorCheck::failing(id, title, std::move(error), false);
    }
    return DoctorCheck{id, title, DoctorCheck::Status::ok, "macOS " + version + ".", std::nullopt};
}

DoctorCheck EnvironmentChecks::diskCheck() const {
    const std::string id = "disk";
    const std::string title = "Disk space";
    std::optional<std::pair<std::string, std::int64_t>> fullest;
    for (const std::string& path : diskPaths) {
        std::optional<std::int64_t> bytes = freeBytes ? freeBytes(path) : std::nullopt;
        if (!bytes)
            continue;
        // Keeps the path with the least free space, and the earlier one on a tie. Paths that
        // cannot be read are passed over and do not count as full.
        if (!fullest || *bytes < fullest->second)
            fullest = std::pair{path, *bytes};
    }
    if (!fullest)
        return DoctorCheck{id, title, DoctorCheck::Status::skip, "Could not read free space.", std::nullopt};

    const auto& [path, bytes] = *fullest;
    std::string size = gigabytes(bytes);
    JSONValue details = JSONValue::object({{"free_bytes", bytes}, {"path", path}});
    // The stricter limit is tested first. Both limits share the code "disk_low", so only the row's
    // status tells a failure from a warning. The 10 GB in the messages is fixed text and does not
    // follow the constants.
    if (bytes < minimumFreeBytes) {
        ToolError error("disk_low",
                        "Only " + size + " free on the volume of " + path +
                            "; builds and simulator clones need 10 GB or more.",
                        details);
        return DoctorCheck::failing(id, title, std::move(error), false);
    }
    if (bytes < recommendedFreeBytes) {
        ToolError error("disk_low",
                        size + " free on the volume of " + path +
                            "; 10 GB or more is safer for builds, simulators and exports.",
                        details);
        return DoctorCheck::failing(id, title, std::move(error), true);
    }
    return DoctorCheck{id, title, DoctorCheck::Status::ok, size + " free.", std::nullopt};
}

// The caller runs the probe and passes in its answer, so this method does no network work itself.
DoctorCheck EnvironmentChecks::connectionCheck(bool answered) const {
    const std::string id = "network";
    std::string title = "Connection to " + serviceDomain;
    if (answered)
        return DoctorCheck{id, title, DoctorCheck::Status::ok, serviceHost + " answers.", std::nullopt};
    ToolError error("network_unreachable",
                    serviceHost + " did not answer within 4 s. Filming works offline.");
    // Passes true to make this a warning, so being offline leaves DoctorReport::ok() unaffected.
    return DoctorCheck::failing(id, std::move(title), std::move(error), true);
}

}  // namespace clipmoor
