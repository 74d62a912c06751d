/*
 * Writes a small Info.plist into a bundle folder, creating the folder first, from a map of string
 * values.
 */
#pragma once
// Info.plist files of iOS app bundles for the driver's tests.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace clipmoor::testing {

inline void writeInfoPlist(const std::filesystem::path& bundle,
                           const std::map<std::string, std::string>& values) {
    std::filesystem::create_directories(bundle);
    std::ofstream out(bundle / "Info.plist");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : values)
        out << "<key>" << key << "</key><string>" << value << "</string>\n";
    // Every file also gets this integer entry, so a reader meets a value that is not a string.
    out << "<key>CFBundleVersionNumber</key><integer>3</integer>\n</dict>\n</plist>\n";
}

}  // namespace clipmoor::testing
