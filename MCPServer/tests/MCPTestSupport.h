#pragma once
// Helpers of the server's tests: a short temporary folder (socket paths stay under 104 bytes) and
// app bundles whose Info.plist states a version.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

// Writes <bundle>/Contents/Info.plist with the version and build, creating the folders.
inline void writeInfoPlist(const std::filesystem::path& bundle, const std::string& version,
                           const std::string& build) {
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
           "<key>CFBundleIdentifier</key><string>app.clipmoor.Clipmoor</string>\n"
           "<key>CFBundleShortVersionString</key><string>"
        << version << "</string>\n<key>CFBundleVersion</key><string>" << build
        << "</string>\n</dict></plist>\n";
}

}  // namespace clipmoor::testing
