/*
 * Checks that the bundle identifier is read from Contents/Info.plist only when it is text under a
 * top-level dictionary key, and that anything else gives no value. The helpers build property
 * lists as bytes, which the table test writes into a temporary bundle before comparing the answer.
 * Other tests cover missing folders, path spelling and the app bundle from the build tree.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <optional>
#include <string>
#include <vector>

#include "BundleFixtures.h"
#include "Identity/AppIdentity.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::binaryInfoPlist;
using testing::binaryPlist;
using testing::TempFolder;
using testing::writeFile;
using testing::xmlInfoPlist;

// Takes over `value`: the dictionary owns it once set, and binaryPlist frees the dictionary with
// everything in it. Callers must not free or reuse the node afterwards.
std::string binaryWith(plist_t value) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", value);
    return binaryPlist(root);
}

// `body` goes in unescaped, so a case can put any element at the top or include an entity such as
// `&amp;`.
std::string xmlDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Catches a reader that handles only one of the two formats, looks past the top level, accepts a
// non-text value, or fails instead of giving no value on a broken file.
TEST(BundleIdentifier, ReadsCFBundleIdentifierOfXMLAndBinaryInfoPlists) {
    // An `infoPlist` of nullopt means no file is written, while an empty string writes a file of
    // zero bytes.
    struct Case {
        const char* name;
        std::optional<std::string> infoPlist;
        std::optional<std::string> expected;
    };
    // Kept in a variable because the truncated case cuts the same bytes in half. That half still
    // starts like a binary property list but has lost the trailer at the end, which a parser needs
    // to find the objects.
    const std::string binary = binaryInfoPlist("app.example.Binary");
    plist_t nested = plist_new_dict();
    plist_dict_set_item(nested, "CFBundleIdentifier", plist_new_string("app.example.Nested"));
    // `nested` and `topArray` are each handed over once in the table below, where binaryWith and
    // binaryPlist free them.
    plist_t topArray = plist_new_array();
    plist_array_append_item(topArray, plist_new_string("app.example.Array"));
    const std::vector<Case> cases = {
        {"XML", xmlInfoPlist("app.example.XML"), "app.example.XML"},
        {"binary", binary, "app.example.Binary"},
        {"binary, non-ASCII text", binaryInfoPlist("app.example.Caf\xC3\xA9"), "app.example.Caf\xC3\xA9"},
        {"XML with an entity",
         xmlDocument("<dict><key>CFBundleIdentifier</key><string>a&amp;b</string></dict>"), "a&b"},
        {"no Info.plist", std::nullopt, std::nullopt},
        {"empty file", std::string(), std::nullopt},
        {"not a property list", std::string("CFBundleIdentifier = app.example.Text\n"), std::nullopt},
        {"JSON", std::string(R"({"CFBundleIdentifier": "app.example.JSON"})"), std::nullopt},
        {"truncated binary", binary.substr(0, binary.size() / 2), std::nullopt},
        {"XML without the key", xmlInfoPlist(std::nullopt), std::nullopt},
        {"binary without the key", binaryInfoPlist(std::nullopt), std::nullopt},
        {"XML integer value", xmlDocument("<dict><key>CFBundleIdentifier</key><integer>7</integer></dict>"),
         std::nullopt},
        {"binary integer value", binaryWith(plist_new_uint(7)), std::nullopt},
        {"XML array at the top",
         xmlDocument("<array><key>CFBundleIdentifier</key><string>app.example.Array</string></array>"),
         std::nullopt},
        {"binary array at the top", binaryPlist(topArray), std::nullopt},
        {"XML text at the top", xmlDocument("<string>app.example.Text</string>"), std::nullopt},
        {"key only in a nested dictionary", binaryWith(nested), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps an Info.plist from an earlier case out of the one that
        // expects none.
        TempFolder temp;
        const fs::path bundle = temp.path() / "X.app";
        fs::create_directories(bundle / "Contents");
        if (c.infoPlist) {
            writeFile(bundle / "Contents" / "Info.plist", *c.infoPlist);
        }
        EXPECT_EQ(AppIdentity::bundleIdentifier(bundle), c.expected);
    }
}

TEST(BundleIdentifier, GivesNoValueForFoldersThatAreNotBundles) {
    TempFolder temp;
    EXPECT_EQ(AppIdentity::bundleIdentifier(temp.path() / "Missing.app"), std::nullopt);
    // Creates Info.plist itself as a directory, so the path exists but cannot be read as a file.
    fs::create_directories(temp.path() / "Folder.app/Contents/Info.plist");
    EXPECT_EQ(AppIdentity::bundleIdentifier(temp.path() / "Folder.app"), std::nullopt);
}

TEST(BundleIdentifier, AcceptsABundlePathWithATrailingSeparator) {
    TempFolder temp;
    writeFile(temp.path() / "X.app/Contents/Info.plist", xmlInfoPlist("app.example.X"));
    // Joined as text to keep the final slash, which leaves the path with an empty last component.
    EXPECT_EQ(AppIdentity::bundleIdentifier(temp.path().string() + "/X.app/"), "app.example.X");
}

// The build's own bundle carries the release identifier (skipped when this tree builds no app).
TEST(BundleIdentifier, BuiltAppBundleCarriesTheReleaseIdentifier) {
    const fs::path bundle = fs::path(CLIPMOOR_BINARY_DIR) / "Clipmoor.app";
    if (!fs::exists(bundle / "Contents/Info.plist")) {
        GTEST_SKIP() << "no app bundle in this build tree";
    }
    EXPECT_EQ(AppIdentity::bundleIdentifier(bundle), AppIdentity::release().bundleID);
}

}  // namespace
}  // namespace clipmoor
