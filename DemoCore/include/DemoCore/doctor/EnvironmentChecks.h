#pragma once
// The doctor's look at this machine: the host, Xcode, the iOS Simulator, free disk space and the
// maker's service, each as a row; and the preflight, the first error that blocks filming.
//
// Everything the checks read is injected, so every branch runs against fake tools, fake folders
// and fixed numbers. The record is a value: callers copy it and replace fields before a run. The
// injected operations are shared between copies and must be safe to call from any thread.
//
// The checks are blocking calls; callers run them on a worker. Nothing is cached between runs.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/doctor/HostSystem.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"

namespace clipmoor {

class EnvironmentChecks {
  public:
    // Runs one program (absolute path, arguments, time-out in seconds). No value when it could not
    // start or did not finish in time; a non-zero exit status is a value.
    using Runner = std::function<std::optional<Shell::Result>(
        const std::string& executable, const std::vector<std::string>& arguments, double timeoutSeconds)>;
    // Free bytes of the volume that holds a path; no value when the volume gives no answer.
    using FreeBytesReader = std::function<std::optional<std::int64_t>(const std::string& path)>;
    // Whether the maker's service answers.
    using NetworkProbe = std::function<bool()>;

    // Which iOS rows a doctor run gives: none (a desktop-only run), the rows only where iOS can be
    // filmed (elsewhere both skipped with noXcodeText), or the rows always (the agent asked for iOS).
    enum class IOSRows { none, whereFilmable, required };

    // The developer tools the Xcode and simulator checks run.
    struct DeveloperTools {
        std::string xcodeSelect = "/usr/bin/xcode-select";
        std::string xcrun = "/usr/bin/xcrun";

        // The two tools inside one folder (a fake toolchain).
        static DeveloperTools in(const std::string& folder);
    };

    // Time-outs of the commands, in seconds.
    struct Timeouts {
        double xcodeSelect = 10;
        double xcodebuild = 30;
        double simctl = 45;
    };

    static constexpr int minimumMacOSMajor = 26;
    static constexpr std::int64_t minimumFreeBytes = 3221225472;       // 3 GiB: below it the disk row fails
    static constexpr std::int64_t recommendedFreeBytes = 10737418240;  // 10 GiB: below it the disk row warns

    // Runs the developer tools: the constructor's `run` (the name `run` is the doctor run below).
    Runner runCommand;
    OSVersion osVersion;
    std::vector<std::string> applicationsFolders;
    std::vector<std::string> diskPaths;
    FreeBytesReader freeBytes;
    std::optional<NetworkProbe> network;
    std::string defaultDeviceType = "iPhone 17 Pro";
    std::map<std::string, std::string> processEnvironment;
    // The running system; the macOS version rule applies only on macOS.
    HostSystem host;
    DeveloperTools tools;
    Timeouts timeouts;
    // Named in the connection row.
    std::string serviceHost;
    std::string serviceDomain;

    // The defaults: the process runner, the statvfs reader and the health probe of the service
    // host of the build settings. The device type, the environment (a copy of this process's) and
    // the host (read now) are set here; the service names come from the build settings.
    EnvironmentChecks(Runner run, OSVersion osVersion, std::vector<std::string> applicationsFolders,
                      std::vector<std::string> diskPaths, FreeBytesReader freeBytes = defaultFreeBytes,
                      std::optional<NetworkProbe> network = healthProbe);

    // MARK: production operations

    static std::optional<Shell::Result> defaultRun(const std::string& executable,
                                                   const std::vector<std::string>& arguments,
                                                   double timeoutSeconds);
    // statvfs of the path, or of its nearest existing ancestor: the bytes available to this user.
    static std::optional<std::int64_t> defaultFreeBytes(const std::string& path);
    // GET https://<service host>/healthz within 4 s.
    static bool healthProbe();
    // The environment of this process.
    static std::map<std::string, std::string> currentEnvironment();

    // MARK: rows

    // id "macos": the macOS minimum on macOS; elsewhere a skip row naming the system and kernel.
    DoctorCheck macOSCheck() const;
    // id "disk": the fullest volume among the disk paths.
    DoctorCheck diskCheck() const;
    // id "network": the probe's answer; a warning at worst, filming works offline.
    DoctorCheck connectionCheck(bool answered) const;

    // Xcode bundles directly inside one folder (names "Xcode*.app"), in listing order.
    static std::vector<std::string> xcodeApps(const std::string& folder);
    // The Xcode bundles of every applications folder, the preferred one (".../Xcode.app") first.
    std::vector<std::string> installedXcodes() const;

    // [xcode fail], [xcode_license fail] or [xcode ok, xcode_license ok, xcode_first_launch]; the
    // xcode row fails with noXcodeError when xcrun is no executable file here.
    std::vector<DoctorCheck> xcodeChecks() const;
    // Whether iOS apps can be filmed here at all (xcrun is an executable file).
    bool iosFilmable() const;
    // [simulator fail], [ios_runtime fail], [ios_runtime ok] or [ios_runtime ok, device_type].
    std::vector<DoctorCheck> simulatorChecks() const;

    // MARK: doctor run and preflight

    // Every row in the fixed order: host, (Xcode, simulator or its skip row,) disk, connection.
    std::vector<DoctorCheck> run(IOSRows ios) const;
    // The error of the first failing check in preflight order (host, Xcode, simulator, disk), or none.
    // It never calls the network probe and ignores warnings and skipped checks.
    std::optional<ToolError> blockingError() const;
};

}  // namespace clipmoor
