// Developer command: prints the doctor report JSON of this machine, or of a fake toolchain.
//
//   clipmoor-doctor-report [--toolchain DIR] [--applications DIR]... [--disk PATH]...
//                          [--macos X.Y.Z] [--platform ios|macos|all] [--network]
//
// --toolchain      run DIR/xcode-select and DIR/xcrun instead of the tools in /usr/bin
// --applications   a folder searched for Xcode bundles (default: /Applications and ~/Applications)
// --disk           a location whose volume must have room (default: the home folder)
// --macos          check as a macOS host of this version (default: the running system)
// --platform       "macos" leaves out the Xcode and simulator rows, "all" skips them where iOS
//                  cannot be filmed (default: ios)
// --network        also ask the maker's service whether it answers

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "DemoCore/doctor/DoctorReport.h"
#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/doctor/FolderAccessProbe.h"

namespace {

int usage(const std::string& problem) {
    std::cerr << "clipmoor-doctor-report: " << problem << "\n"
              << "usage: clipmoor-doctor-report [--toolchain DIR] [--applications DIR]... [--disk PATH]...\n"
              << "                              [--macos X.Y.Z] [--platform ios|macos|all] [--network]\n";
    return 2;
}

int report(const std::vector<std::string>& arguments) {
    using clipmoor::EnvironmentChecks;
    std::optional<std::string> toolchain;
    std::optional<clipmoor::OSVersion> macOS;
    std::vector<std::string> applications;
    std::vector<std::string> disks;
    EnvironmentChecks::IOSRows ios = EnvironmentChecks::IOSRows::required;
    bool network = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--network") {
            network = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return usage("missing value after " + option);
        const std::string& value = arguments[++i];
        // The process runner takes absolute program paths only.
        std::string path = std::filesystem::absolute(value).lexically_normal().string();
        if (option == "--toolchain") {
            toolchain = path;
        } else if (option == "--applications") {
            applications.push_back(path);
        } else if (option == "--disk") {
            disks.push_back(path);
        } else if (option == "--macos") {
            macOS = clipmoor::OSVersion::parse(value);
        } else if (option == "--platform" && (value == "ios" || value == "macos" || value == "all")) {
            ios = value == "ios"     ? EnvironmentChecks::IOSRows::required
                  : value == "macos" ? EnvironmentChecks::IOSRows::none
                                     : EnvironmentChecks::IOSRows::whereFilmable;
        } else {
            return usage("unknown option " + option + " " + value);
        }
    }

    std::string home = clipmoor::FolderAccess::currentHome();
    if (applications.empty())
        applications = {"/Applications", home + "/Applications"};
    if (disks.empty())
        disks = {home};
    clipmoor::HostSystem host = macOS ? clipmoor::HostSystem::macOS(*macOS) : clipmoor::HostSystem::current();

    EnvironmentChecks checks(EnvironmentChecks::defaultRun, host.version, applications, disks);
    checks.host = host;
    if (toolchain)
        checks.tools = EnvironmentChecks::DeveloperTools::in(*toolchain);
    if (!network)
        checks.network.reset();

    clipmoor::DoctorReport doctor{checks.run(ios)};
    std::cout << doctor.json().jsonString(true) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return report(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "clipmoor-doctor-report: " << error.what() << "\n";
        return 1;
    }
}
