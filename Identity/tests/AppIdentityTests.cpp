#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BuildSettings/BuildSettings.h"
#include "BundleFixtures.h"
#include "Identity/AppIdentity.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::binaryInfoPlist;
using testing::makeBundle;
using testing::TempFolder;
using testing::writeFile;
using testing::xmlInfoPlist;

const std::string releaseID = build::releaseBundleID;
const std::string devID = releaseID + ".dev";

std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

TEST(AppIdentity, FixedIdentitiesHaveTheirFields) {
    const AppIdentity release = AppIdentity::release();
    EXPECT_EQ(release.bundleID, releaseID);
    EXPECT_EQ(release.displayName, "Clipmoor");
    EXPECT_FALSE(release.isDev);

    const AppIdentity development = AppIdentity::development();
    EXPECT_EQ(development.bundleID, releaseID + ".dev");
    EXPECT_EQ(development.displayName, "Clipmoor Dev");
    EXPECT_TRUE(development.isDev);
}

// Catches a release bundle identifier that is not the build setting or a reversed default.
TEST(AppIdentity, ReleaseBundleIDIsTheBuildSetting) {
    EXPECT_FALSE(releaseID.empty());
    EXPECT_EQ(AppIdentity::release().bundleID, std::string(build::releaseBundleID));
}

TEST(AppIdentity, TextFormIsDisplayNameThenBundleIDInParentheses) {
    EXPECT_EQ(AppIdentity::release().description(), "Clipmoor (" + releaseID + ")");
    EXPECT_EQ(AppIdentity::development().description(), "Clipmoor Dev (" + devID + ")");
    std::ostringstream out;
    out << AppIdentity::release();
    EXPECT_EQ(out.str(), AppIdentity::release().description());
}

TEST(AppIdentity, EqualityComparesAllThreeFields) {
    EXPECT_EQ(AppIdentity::release(), AppIdentity::release());
    EXPECT_EQ(AppIdentity::development(), AppIdentity::development());
    EXPECT_NE(AppIdentity::release(), AppIdentity::development());

    AppIdentity changed = AppIdentity::release();
    changed.isDev = true;
    EXPECT_NE(changed, AppIdentity::release());
    changed = AppIdentity::release();
    changed.displayName = "Clipmoor Dev";
    EXPECT_NE(changed, AppIdentity::release());
    changed = AppIdentity::release();
    changed.bundleID = devID;
    EXPECT_NE(changed, AppIdentity::release());
}

// Catches case-insensitive or prefix matching of the release identifier, and keeping a foreign
// bundle identifier instead of the development one.
TEST(AppIdentity, InitFromBundleIDIsReleaseOnlyForTheExactReleaseID) {
    struct Case {
        const char* name;
        std::optional<std::string> bundleID;
        AppIdentity expected;
    };
    const std::vector<Case> cases = {
        {"exact release id", releaseID, AppIdentity::release()},
        {"development id", devID, AppIdentity::development()},
        {"absent", std::nullopt, AppIdentity::development()},
        {"empty", std::string(), AppIdentity::development()},
        {"other letter case", upperCased(releaseID), AppIdentity::development()},
        {"trailing blank", releaseID + " ", AppIdentity::development()},
        {"prefix only", releaseID.substr(0, releaseID.size() - 1), AppIdentity::development()},
        {"foreign id", std::string("com.example.Other"), AppIdentity::development()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppIdentity identity(c.bundleID);
        EXPECT_EQ(identity, c.expected);
        EXPECT_TRUE(identity.bundleID == releaseID || identity.bundleID == devID);
    }
}

// Catches the wrong number of levels, a case-insensitive or prefix match of the extension, and a
// check of the names in between (any three levels up count).
TEST(AppIdentity, EnclosingAppBundleIsThreeLevelsUpWithExtensionApp) {
    struct Case {
        const char* executable;
        std::optional<fs::path> expected;
    };
    const std::vector<Case> cases = {
        {"/Applications/X.app/Contents/MacOS/tool", fs::path("/Applications/X.app")},
        {"/Applications/X.app/Contents/Helpers/clipmoor-mcp", fs::path("/Applications/X.app")},
        {"X.app/Contents/MacOS/tool", fs::path("X.app")},
        {"/a/Two words.app/Contents/MacOS/tool", fs::path("/a/Two words.app")},
        {"/a/X.App/Contents/MacOS/tool", std::nullopt},
        {"/a/X.app.zip/Contents/MacOS/tool", std::nullopt},
        {"/a/app/Contents/MacOS/tool", std::nullopt},
        {"/a/X.app/Contents/MacOS/deeper/tool", std::nullopt},
        {"/a/X.app/Contents/tool", std::nullopt},
        {"/a/X.app/tool", std::nullopt},
        {"/tool", std::nullopt},
        {"tool", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(AppIdentity::enclosingAppBundle(c.executable), c.expected);
    }
}

// Bundles on disk for the resolution tests: release (XML Info.plist), development (binary),
// a foreign identifier, none at all, and a plain tools folder outside any bundle.
class Resolution : public ::testing::Test {
  protected:
    void SetUp() override {
        makeBundle(root(), "Release.app", xmlInfoPlist(releaseID));
        writeFile(root() / "Release.app/Contents/Helpers/clipmoor-mcp", "");
        makeBundle(root(), "Dev.app", binaryInfoPlist(devID));
        writeFile(root() / "Dev.app/Contents/Helpers/clipmoor-mcp", "");
        makeBundle(root(), "Other.app", xmlInfoPlist("com.example.Other"));
        makeBundle(root(), "NoPlist.app", std::nullopt);
        writeFile(root() / "tools/clipmoor-mcp", "");
    }

    const fs::path& root() const { return temp_.path(); }

    // "{root}" in a fixture path stands for the temporary folder.
    fs::path at(const std::string& text) const {
        std::string result = text;
        const std::string marker = "{root}";
        if (auto position = result.find(marker); position != std::string::npos) {
            result.replace(position, marker.size(), root().string());
        }
        return result;
    }

  private:
    TempFolder temp_;
};

// Each step, and that an earlier step wins over a later one.
TEST_F(Resolution, StepsApplyInOrderAndTheFirstThatAppliesDecides) {
    struct Case {
        const char* name;
        const char* bundle;
        std::optional<std::string> bundleID;
        const char* executable;
        std::optional<std::string> clipmoorApp;
        AppIdentity expected;
    };
    const AppIdentity release = AppIdentity::release();
    const AppIdentity dev = AppIdentity::development();
    const std::vector<Case> cases = {
        // Step 2: a main bundle named *.app decides by its own identifier.
        {"app bundle, release id", "{root}/Release.app", releaseID,
         "{root}/Release.app/Contents/MacOS/Clipmoor", std::nullopt, release},
        {"app bundle, development id", "{root}/Dev.app", devID, "{root}/Dev.app/Contents/MacOS/Clipmoor",
         std::nullopt, dev},
        {"app bundle, foreign id", "{root}/Other.app", std::string("com.example.Other"),
         "{root}/Other.app/Contents/MacOS/Clipmoor", std::nullopt, dev},
        {"app bundle without id", "{root}/NoPlist.app", std::nullopt,
         "{root}/NoPlist.app/Contents/MacOS/Clipmoor", std::nullopt, dev},
        {"app bundle, id in other letter case", "{root}/Release.app", upperCased(releaseID),
         "{root}/Release.app/Contents/MacOS/Clipmoor", std::nullopt, dev},
        {"app bundle wins over CLIPMOOR_APP", "{root}/Release.app", releaseID,
         "{root}/Release.app/Contents/MacOS/Clipmoor", "{root}/Dev.app", release},
        {"app bundle wins over the enclosing bundle", "{root}/Release.app", releaseID,
         "{root}/Dev.app/Contents/Helpers/clipmoor-mcp", std::nullopt, release},
        {"app bundle given with a trailing separator", "{root}/Dev.app/", devID,
         "{root}/Dev.app/Contents/MacOS/Clipmoor", std::nullopt, dev},
        // A main bundle that is not named *.app is skipped, whatever identifier it has.
        {"plain folder with an id is not an app", "{root}/tools", devID, "{root}/tools/clipmoor-mcp",
         std::nullopt, release},
        {"extension in other letter case is not an app", "{root}/Dev.App", devID, "{root}/tools/clipmoor-mcp",
         std::nullopt, release},
        // Step 3: CLIPMOOR_APP.
        {"CLIPMOOR_APP names the release app", "{root}/tools", std::nullopt, "{root}/tools/clipmoor-mcp",
         "{root}/Release.app", release},
        {"CLIPMOOR_APP names the development app", "{root}/tools", std::nullopt, "{root}/tools/clipmoor-mcp",
         "{root}/Dev.app", dev},
        {"CLIPMOOR_APP wins over the enclosing bundle", "{root}/Release.app/Contents/Helpers", std::nullopt,
         "{root}/Release.app/Contents/Helpers/clipmoor-mcp", "{root}/Dev.app", dev},
        {"CLIPMOOR_APP without Info.plist is development", "{root}/tools", std::nullopt,
         "{root}/tools/clipmoor-mcp", "{root}/NoPlist.app", dev},
        {"CLIPMOOR_APP naming nothing is development", "{root}/tools", std::nullopt,
         "{root}/tools/clipmoor-mcp", "{root}/Missing.app", dev},
        {"empty CLIPMOOR_APP counts as unset", "{root}/Dev.app/Contents/Helpers", std::nullopt,
         "{root}/Dev.app/Contents/Helpers/clipmoor-mcp", "", dev},
        {"empty CLIPMOOR_APP outside any bundle", "{root}/tools", std::nullopt, "{root}/tools/clipmoor-mcp",
         "", release},
        // Step 4: the .app around the executable.
        {"enclosing release app", "{root}/Release.app/Contents/Helpers", std::nullopt,
         "{root}/Release.app/Contents/Helpers/clipmoor-mcp", std::nullopt, release},
        {"enclosing development app", "{root}/Dev.app/Contents/Helpers", std::nullopt,
         "{root}/Dev.app/Contents/Helpers/clipmoor-mcp", std::nullopt, dev},
        {"enclosing app without Info.plist", "{root}/tools", std::nullopt,
         "{root}/NoPlist.app/Contents/MacOS/Clipmoor", std::nullopt, dev},
        {"executable path with dot-dot", "{root}/tools", std::nullopt,
         "{root}/tools/../Dev.app/Contents/Helpers/clipmoor-mcp", std::nullopt, dev},
        // Step 5.
        {"nothing applies", "{root}/tools", std::nullopt, "{root}/tools/clipmoor-mcp", std::nullopt, release},
        {"nothing applies, executable missing", "{root}/tools", std::nullopt, "{root}/tools/gone",
         std::nullopt, release},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentMap environment{{"HOME", "/home/someone"}};
        if (c.clipmoorApp) {
            environment["CLIPMOOR_APP"] = at(*c.clipmoorApp);
        }
        EXPECT_EQ(AppIdentity::resolve(at(c.bundle), c.bundleID, at(c.executable), environment), c.expected);
    }
}

// Catches seeking the enclosing bundle on the path as given instead of the resolved one.
TEST_F(Resolution, SymbolicLinksOfTheExecutableAreResolvedFirst) {
    fs::create_directories(root() / "bin");
    fs::create_symlink(root() / "Dev.app/Contents/Helpers/clipmoor-mcp", root() / "bin/clipmoor-mcp");
    EXPECT_EQ(AppIdentity::resolve(root() / "bin", std::nullopt, root() / "bin/clipmoor-mcp", {}),
              AppIdentity::development());

    // A relative link to a linked folder: the lexical path has no .app three levels up.
    fs::create_directory_symlink("../Dev.app/Contents", root() / "bin/contents");
    EXPECT_EQ(
        AppIdentity::resolve(root() / "bin", std::nullopt, root() / "bin/contents/Helpers/clipmoor-mcp", {}),
        AppIdentity::development());

    // A link inside a development bundle to a tool outside any bundle: the target decides.
    fs::create_symlink(root() / "tools/clipmoor-mcp", root() / "Dev.app/Contents/MacOS/linked");
    EXPECT_EQ(
        AppIdentity::resolve(root() / "tools", std::nullopt, root() / "Dev.app/Contents/MacOS/linked", {}),
        AppIdentity::release());
}

// Catches a relative executable path taken as it stands instead of against the current folder.
TEST_F(Resolution, RelativeExecutableIsTakenAgainstTheCurrentFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(root() / "Dev.app");
    const AppIdentity identity =
        AppIdentity::resolve(root() / "tools", std::nullopt, "Contents/Helpers/clipmoor-mcp", {});
    fs::current_path(previous);
    EXPECT_EQ(identity, AppIdentity::development());
}

// The main bundle stands for the .app only when the image runs from its Contents/MacOS folder;
// a helper elsewhere in the bundle has its own folder as main bundle, so CLIPMOOR_APP can choose.
TEST_F(Resolution, MainBundleIsTheAppOnlyForItsContentsMacOSFolder) {
    const MainBundle app = MainBundle::ofImage(root() / "Dev.app/Contents/MacOS/Clipmoor");
    EXPECT_EQ(app.folder, root() / "Dev.app");
    EXPECT_EQ(app.bundleID, devID);

    const MainBundle noPlist = MainBundle::ofImage(root() / "NoPlist.app/Contents/MacOS/Clipmoor");
    EXPECT_EQ(noPlist.folder, root() / "NoPlist.app");
    EXPECT_EQ(noPlist.bundleID, std::nullopt);

    const MainBundle helper = MainBundle::ofImage(root() / "Dev.app/Contents/Helpers/clipmoor-mcp");
    EXPECT_EQ(helper.folder, root() / "Dev.app/Contents/Helpers");
    EXPECT_EQ(helper.bundleID, std::nullopt);

    const MainBundle tool = MainBundle::ofImage(root() / "tools/clipmoor-mcp");
    EXPECT_EQ(tool.folder, root() / "tools");
    EXPECT_EQ(tool.bundleID, std::nullopt);

    const MainBundle unknown = MainBundle::ofImage({});
    EXPECT_EQ(unknown.bundleID, std::nullopt);

    // Fed into the resolution: the helper follows CLIPMOOR_APP, the app its own identifier.
    const EnvironmentMap environment{{"CLIPMOOR_APP", (root() / "Release.app").string()}};
    EXPECT_EQ(AppIdentity::resolve(helper.folder, helper.bundleID,
                                   root() / "Dev.app/Contents/Helpers/clipmoor-mcp", environment),
              AppIdentity::release());
    EXPECT_EQ(AppIdentity::resolve(app.folder, app.bundleID, root() / "Dev.app/Contents/MacOS/Clipmoor",
                                   environment),
              AppIdentity::development());
    EXPECT_EQ(AppIdentity::resolve(noPlist.folder, noPlist.bundleID,
                                   root() / "NoPlist.app/Contents/MacOS/Clipmoor", environment),
              AppIdentity::development());
}

}  // namespace
}  // namespace clipmoor
