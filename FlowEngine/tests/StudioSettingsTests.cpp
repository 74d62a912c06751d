/*
 * These tests check how StudioSettings::fromDefaults turns a defaults file, an app identity, a
 * home folder and an environment map into settings. Each one stores values in a defaults file
 * within its own temporary folder and looks at the settings that come back. The expected platform
 * folders are asked of AppIdentity, so the tests hold wherever it places them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "FlowEngine/StudioSettings.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

TEST(StudioSettingsTests, DefaultsAndStoredValues) {
    testing::TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    const AppIdentity identity = AppIdentity::release();
    const EnvironmentMap environment;
    const std::filesystem::path home = "/home/ada";
    // Nothing is stored yet, so these are the defaults.
    StudioSettings settings = StudioSettings::fromDefaults(defaults, identity, home, environment);
    EXPECT_EQ(settings.libraryRoot, identity.moviesDirectory(home, environment));
    EXPECT_EQ(settings.derivedDataRoot, identity.cachesDirectory(home, environment) / "DerivedData");
    EXPECT_EQ(settings.devicePrefix, "clipmoor-");
    EXPECT_EQ(settings.stepSpacing.count(), 2.5);
    EXPECT_TRUE(settings.pointerMotion);

    // The slash at the end has to go: std::filesystem counts "takes/" and "takes" as different
    // paths, and the check below expects the second. The folder does not exist, but the temporary
    // folder above it does, which is enough for it to be used.
    defaults.set("LibraryRoot", JSONValue((folder / "data/takes/").string()));
    defaults.set("DerivedDataRoot", JSONValue("/data/derived"));
    defaults.set("DevicePrefix", JSONValue("demo-"));
    defaults.set("PointerMotion", JSONValue(false));
    settings = StudioSettings::fromDefaults(defaults, identity, home, environment);
    EXPECT_EQ(settings.libraryRoot, folder / "data/takes");
    EXPECT_EQ(settings.libraryRootNote, "the LibraryRoot setting");
    EXPECT_FALSE(settings.libraryRootPassedOver);
    EXPECT_EQ(settings.derivedDataRoot, "/data/derived");
    EXPECT_EQ(settings.devicePrefix, "demo-");
    EXPECT_FALSE(settings.pointerMotion);
}

TEST(StudioSettingsTests, BlankPrefixAndRelativeFoldersCountAsUnset) {
    testing::TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    const AppIdentity identity = AppIdentity::release();
    defaults.set("LibraryRoot", JSONValue(""));
    defaults.set("DerivedDataRoot", JSONValue("derived"));
    defaults.set("DevicePrefix", JSONValue("  "));
    // This is text, not a JSON boolean, so pointer motion keeps its default of true.
    defaults.set("PointerMotion", JSONValue("NO"));
    const StudioSettings settings = StudioSettings::fromDefaults(defaults, identity, "/home/ada", {});
    // The yardstick is read from a file that was never written, so the defaults need not be
    // repeated here.
    const StudioSettings plain =
        StudioSettings::fromDefaults(UserDefaults(folder / "none.json"), identity, "/home/ada", {});
    EXPECT_EQ(settings, plain);
}

// A library folder that cannot hold takes gives way to the videos folder, and the doctor is told why;
// one that can (existing, or creatable below an existing folder) is used as written.
TEST(StudioSettingsTests, AnUnusableLibraryRootGivesWayToTheVideosFolder) {
    testing::TemporaryFolder folder;
    const AppIdentity identity = AppIdentity::release();
    const std::filesystem::path home = folder / "home";
    const std::filesystem::path videos = identity.moviesDirectory(home, {});
    std::filesystem::create_directories(folder / "Elsewhere");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a case looks at it.
    std::ofstream(folder / "a file") << "not a folder";
    struct Case {
        std::string setting;
        std::filesystem::path root;
        std::string note;
    };
    const std::string file = (folder / "a file").string();
    const Case cases[] = {
        {(folder / "Elsewhere").string(), folder / "Elsewhere", "the LibraryRoot setting"},
        {(folder / "Elsewhere/New/Takes").string(), folder / "Elsewhere/New/Takes",
         "the LibraryRoot setting"},
        {"Elsewhere/Takes", videos, "LibraryRoot Elsewhere/Takes not used: it is not an absolute path"},
        {file, videos, "LibraryRoot " + file + " not used: it is not a folder"},
        {file + "/Takes", videos, "LibraryRoot " + file + "/Takes not used: it cannot be created"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same key in the same file, so no setting carries over from the
        // case before.
        UserDefaults defaults(folder / "defaults.json");
        defaults.set("LibraryRoot", JSONValue(c.setting));
        const StudioSettings settings = StudioSettings::fromDefaults(defaults, identity, home, {});
        EXPECT_EQ(settings.libraryRoot, c.root) << c.setting;
        EXPECT_EQ(settings.libraryRootNote, c.note) << c.setting;
        // No case names the videos folder itself, so ending up there means that the setting was
        // passed over.
        EXPECT_EQ(settings.libraryRootPassedOver, c.root == videos) << c.setting;
        // The Settings window says the same in its own words: the folder and the reason apart.
        EXPECT_EQ(settings.libraryRootChosen, c.root == videos ? c.setting : "") << c.setting;
        // For a refused folder the note is put together again from its parts: "LibraryRoot
        // Elsewhere/Takes not used: " and "it is not an absolute path". For a folder in use, the
        // problem must be empty.
        EXPECT_EQ(c.root == videos ? "LibraryRoot " + c.setting + " not used: " + settings.libraryRootProblem
                                   : settings.libraryRootProblem,
                  c.root == videos ? c.note : "")
            << c.setting;
    }
    // The second case was accepted although neither New nor Takes exists.
    EXPECT_FALSE(std::filesystem::exists(folder / "Elsewhere/New")) << "looking creates nothing";
}

}  // namespace
}  // namespace clipmoor
