/*
 * Checks which folder the app is installed in and when a path counts as inside a folder. The
 * environment, home folder and folder check are passed in as arguments, so each expectation sets
 * its own conditions.
 */
#include <gtest/gtest.h>

#include "Identity/ApplicationsFolder.h"

namespace clipmoor {
namespace {

TEST(ApplicationsFolder, SettingThenSystemFolderThenHome) {
    // `closed` refuses every folder and `open` accepts just /Applications. Passing `open` along
    // with the setting shows that the setting wins even when the system folder would do.
    const auto closed = [](const std::filesystem::path&) { return false; };
    const auto open = [](const std::filesystem::path& path) { return path == "/Applications"; };
    EXPECT_EQ(applicationsFolder({}, "/home/me", closed), "/home/me/Applications");
    EXPECT_EQ(applicationsFolder({}, "/home/me", open), "/Applications");
    EXPECT_EQ(applicationsFolder({{"CLIPMOOR_APPLICATIONS_DIR", "/opt/apps"}}, "/home/me", open),
              "/opt/apps");
    // An empty setting counts as unset.
    EXPECT_EQ(applicationsFolder({{"CLIPMOOR_APPLICATIONS_DIR", ""}}, "/home/me", closed),
              "/home/me/Applications");
    EXPECT_EQ(installedBundle("/home/me/Applications"), "/home/me/Applications/Clipmoor.app");
}

TEST(ApplicationsFolder, LiesInsideComparesWholeComponents) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    // /Applications-Old starts with the same characters as /Applications, so a plain string prefix
    // test would wrongly accept it. The `..` case really leads to /home/me/Downloads.
    for (const Case& c : {
             Case{"/Applications/Clipmoor.app", "/Applications", true},
             Case{"/Applications/Clipmoor.app", "/Applications/", true},
             Case{"/home/me/Applications/Tools/Clipmoor.app", "/home/me/Applications", true},
             Case{"/Applications-Old/Clipmoor.app", "/Applications", false},
             Case{"/applications/Clipmoor.app", "/Applications", false},
             Case{"/home/me/Applications/../Downloads/Clipmoor.app", "/home/me/Applications", false},
             Case{"Clipmoor.app", "", false},
         }) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(liesInside(c.path, c.folder), c.inside);
    }
}

}  // namespace
}  // namespace clipmoor
