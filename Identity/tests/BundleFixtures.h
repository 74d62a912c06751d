#pragma once
// Temporary folders with app bundles in them, for the identity tests.

#include <plist/plist.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
using TempFolder = TemporaryFolder;

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

// An Info.plist as the build writes it: XML, a dictionary at the top.
inline std::string xmlInfoPlist(const std::optional<std::string>& bundleID) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleName</key>\n\t<string>Clipmoor</string>\n";
    if (bundleID) {
        text += "\t<key>CFBundleIdentifier</key>\n\t<string>" + *bundleID + "</string>\n";
    }
    return text + "</dict>\n</plist>\n";
}

// A binary property list ("bplist00") holding `root`, which this call frees.
inline std::string binaryPlist(plist_t root) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    if (bytes == nullptr) {
        throw std::runtime_error("plist_to_bin failed");
    }
    std::string result(bytes, length);
    plist_to_bin_free(bytes);
    return result;
}

inline std::string binaryInfoPlist(const std::optional<std::string>& bundleID) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleName", plist_new_string("Clipmoor"));
    if (bundleID) {
        plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string(bundleID->c_str()));
    }
    return binaryPlist(root);
}

// <folder>/<name> laid out as an app bundle: Contents/Info.plist (when given) and an executable
// file at Contents/MacOS/<executable>. Returns the bundle folder.
inline std::filesystem::path makeBundle(const std::filesystem::path& folder, const std::string& name,
                                        const std::optional<std::string>& infoPlist,
                                        const std::string& executable = "Clipmoor") {
    const std::filesystem::path bundle = folder / name;
    writeFile(bundle / "Contents" / "MacOS" / executable, "#!/bin/sh\n");
    if (infoPlist) {
        writeFile(bundle / "Contents" / "Info.plist", *infoPlist);
    }
    return bundle;
}

}  // namespace clipmoor::testing
