/*
 * Writes Info.plist files into throwaway bundle folders and checks what bundlePublicKey reads
 * back. A string entry must come back unchanged from both plist encodings, while missing, mistyped
 * or unreadable data must give an empty string and not an exception. The bundles hold nothing but
 * the plist, so no executable or signature is needed for the lookup.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

#include "Updater/UpdateKey.h"
#include "UpdaterTestSupport.h"

namespace clipmoor::updater {
namespace {

using testing::TempFolder;
using testing::writeFile;

constexpr const char* key = "q0bXr4Jd4o0q3t9jE3k0Yy1b0Zc7vQhQwV8b2l8yXqE=";

// With empty entries the result is still a valid dictionary, just without the update key.
std::string xmlPlist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>CFBundleIdentifier</key><string>app.clipmoor.Clipmoor</string>\n" +
           entries + "</dict>\n</plist>\n";
}

std::string binaryPlistWithKey(const std::string& value) {
    plist_t root = plist_new_dict();
    // The dictionary takes ownership of the new string node, so freeing root later releases both.
    plist_dict_set_item(root, publicKeyInfoKey, plist_new_string(value.c_str()));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // Copied with an explicit length because a binary plist can contain zero bytes, and before the
    // buffer is freed.
    std::string result(bytes, length);
    std::free(bytes);
    plist_free(root);
    return result;
}

TEST(UpdateKey, ReadsTheKeyOfXMLAndBinaryInfoPlists) {
    TempFolder temp;
    // The entry name is spelled out here, while the binary case uses publicKeyInfoKey, so changing
    // the constant alone makes this test fail.
    writeFile(temp.path() / "Xml.app/Contents/Info.plist",
              xmlPlist(std::string("<key>CMUpdatePublicKey</key><string>") + key + "</string>\n"));
    writeFile(temp.path() / "Binary.app/Contents/Info.plist", binaryPlistWithKey(key));
    EXPECT_EQ(bundlePublicKey(temp.path() / "Xml.app"), key);
    EXPECT_EQ(bundlePublicKey(temp.path() / "Binary.app"), key);
}

TEST(UpdateKey, AnythingButAKeyTextGivesTheEmptyKey) {
    TempFolder temp;
    const auto bundle = [&temp](const std::string& name, const std::string& plist) {
        writeFile(temp.path() / name / "Contents/Info.plist", plist);
        return temp.path() / name;
    };
    EXPECT_EQ(bundlePublicKey(bundle("Absent.app", xmlPlist(""))), "");
    EXPECT_EQ(bundlePublicKey(bundle("Empty.app", xmlPlist("<key>CMUpdatePublicKey</key><string></string>"))),
              "");
    // The entry exists but is an integer; it must not be converted to the text "7".
    EXPECT_EQ(
        bundlePublicKey(bundle("Number.app", xmlPlist("<key>CMUpdatePublicKey</key><integer>7</integer>"))),
        "");
    // A well-formed plist whose root is an array has no dictionary to search.
    EXPECT_EQ(bundlePublicKey(
                  bundle("Array.app", "<plist version=\"1.0\"><array><string>x</string></array></plist>")),
              "");
    EXPECT_EQ(bundlePublicKey(bundle("Garbage.app", "not a property list")), "");
    EXPECT_EQ(bundlePublicKey(temp.path() / "Missing.app"), "");
    // Here Info.plist is a folder, so the path exists but cannot be read as a file; testing for
    // existence alone would not be enough.
    std::filesystem::create_directories(temp.path() / "Folder.app/Contents/Info.plist");
    EXPECT_EQ(bundlePublicKey(temp.path() / "Folder.app"), "");
}

}  // namespace
}  // namespace clipmoor::updater
