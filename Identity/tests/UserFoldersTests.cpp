/*
 * Checks the paths an app identity builds from a home folder and a map of environment variables,
 * and how the home folder itself is found. Both inputs are passed as arguments, so a test varies
 * them without changing the process's own environment. The folder tests share a fixture whose home
 * path lies in a temporary folder and does not exist at first; a test that needs a user-dirs.dirs
 * file writes it before asking for the videos folder. Release and development identities are
 * compared against literal paths, so a change in naming shows up here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BuildSettings/BuildSettings.h"
#include "BundleFixtures.h"
#include "Identity/AppIdentity.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

// A std::string, so the development tests can append ".dev" with +.
const std::string releaseBundle = build::releaseBundleID;

// A home folder of its own, so no test sees the real user's configuration.
class UserFolders : public ::testing::Test {
  protected:
    // Only names the path and creates nothing; FolderOperationsCreateNothing relies on that.
    fs::path home() const { return temp_.path() / "home"; }

  private:
    TempFolder temp_;
};

// Catches a folder named after the wrong field, a dev build sharing the release's folders, or the
// blank of "Clipmoor Dev" being changed.
TEST_F(UserFolders, DefaultXDGFoldersCarryTheDisplayNameOrBundleID) {
    // An empty map means no XDG variable is set, so each folder falls back to its default under
    // home().
    const EnvironmentMap environment;
    const AppIdentity release = AppIdentity::release();
    EXPECT_EQ(release.supportDirectory(home(), environment), home() / ".local/share/Clipmoor");
    EXPECT_EQ(release.socketURL(home(), environment), home() / ".local/share/Clipmoor/ipc.sock");
    EXPECT_EQ(release.moviesDirectory(home(), environment), home() / "Videos/Clipmoor");
    EXPECT_EQ(release.cachesDirectory(home(), environment), home() / ".cache/Clipmoor");
    // The one folder here named by bundle ID; the caches folder above it uses the display name.
    EXPECT_EQ(release.bundleCachesDirectory(home(), environment), home() / ".cache" / releaseBundle);

    const AppIdentity dev = AppIdentity::development();
    EXPECT_EQ(dev.supportDirectory(home(), environment), home() / ".local/share/Clipmoor Dev");
    EXPECT_EQ(dev.socketURL(home(), environment), home() / ".local/share/Clipmoor Dev/ipc.sock");
    EXPECT_EQ(dev.socketURL(home(), environment).parent_path().filename(), "Clipmoor Dev");
    EXPECT_EQ(dev.moviesDirectory(home(), environment), home() / "Videos/Clipmoor Dev");
    EXPECT_EQ(dev.cachesDirectory(home(), environment), home() / ".cache/Clipmoor Dev");
    EXPECT_EQ(dev.bundleCachesDirectory(home(), environment), home() / ".cache" / (releaseBundle + ".dev"));
}

TEST_F(UserFolders, AbsoluteXDGBaseVariablesReplaceTheirDefaults) {
    // Each value replaces the whole default base, not just the home part: /srv/data takes the
    // place of home()/.local/share, and only the app's folder name is appended.
    const EnvironmentMap environment{{"XDG_DATA_HOME", "/srv/data"}, {"XDG_CACHE_HOME", "/srv/cache"}};
    const AppIdentity dev = AppIdentity::development();
    EXPECT_EQ(dev.supportDirectory(home(), environment), fs::path("/srv/data/Clipmoor Dev"));
    EXPECT_EQ(dev.socketURL(home(), environment), fs::path("/srv/data/Clipmoor Dev/ipc.sock"));
    EXPECT_EQ(dev.cachesDirectory(home(), environment), fs::path("/srv/cache/Clipmoor Dev"));
    EXPECT_EQ(dev.bundleCachesDirectory(home(), environment),
              fs::path("/srv/cache") / (releaseBundle + ".dev"));
}

// Empty or relative values are invalid under XDG and must not make folders relative to the
// current folder.
TEST_F(UserFolders, EmptyOrRelativeXDGBaseVariablesAreIgnored) {
    // "." counts as relative too, although it names a folder that exists.
    for (const char* value : {"", "relative/data", "."}) {
        SCOPED_TRACE(value);
        const EnvironmentMap environment{
            {"XDG_DATA_HOME", value}, {"XDG_CACHE_HOME", value}, {"XDG_CONFIG_HOME", value}};
        const AppIdentity release = AppIdentity::release();
        EXPECT_EQ(release.supportDirectory(home(), environment), home() / ".local/share/Clipmoor");
        EXPECT_EQ(release.cachesDirectory(home(), environment), home() / ".cache/Clipmoor");
        // With XDG_CONFIG_HOME ignored and no user-dirs.dirs under home(), the videos folder ends
        // at its own default.
        EXPECT_EQ(release.moviesDirectory(home(), environment), home() / "Videos/Clipmoor");
    }
}

// Catches ignoring the user's videos folder, the real $HOME leaking in, or a misparsed entry.
TEST_F(UserFolders, MoviesFolderFollowsTheUsersVideosDirectory) {
    struct Case {
        const char* name;
        // Null means no file is written at all.
        std::optional<std::string> userDirs;
        fs::path expected;  // relative: under the home folder
    };
    // A line that cannot be used falls back to Videos and is no error. In the escaped quote case
    // the file holds \"hi\" with its backslashes, and the folder name keeps only the quotes: Say
    // "hi".
    const std::vector<Case> cases = {
        {"no user-dirs.dirs", std::nullopt, "Videos/Clipmoor"},
        {"home-relative", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n", "Filme/Clipmoor"},
        {"absolute", "XDG_VIDEOS_DIR=\"/srv/videos\"\n", "/srv/videos/Clipmoor"},
        {"the home folder itself", "XDG_VIDEOS_DIR=\"$HOME\"\n", "Clipmoor"},
        {"written by xdg-user-dirs-update",
         "# This file is written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
         "XDG_VIDEOS_DIR=\"$HOME/My Videos\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n",
         "My Videos/Clipmoor"},
        {"blanks around", "  XDG_VIDEOS_DIR = \"$HOME/Clips\"  # mine\n", "Clips/Clipmoor"},
        {"escaped quote", "XDG_VIDEOS_DIR=\"$HOME/Say \\\"hi\\\"\"\n", "Say \"hi\"/Clipmoor"},
        {"last assignment wins", "XDG_VIDEOS_DIR=\"$HOME/First\"\nXDG_VIDEOS_DIR=\"$HOME/Second\"\n",
         "Second/Clipmoor"},
        {"commented out", "# XDG_VIDEOS_DIR=\"$HOME/Old\"\n", "Videos/Clipmoor"},
        {"other key with the same start", "XDG_VIDEOS_DIRECTORY=\"$HOME/Other\"\n", "Videos/Clipmoor"},
        {"relative value", "XDG_VIDEOS_DIR=\"Videos2\"\n", "Videos/Clipmoor"},
        {"unquoted value", "XDG_VIDEOS_DIR=$HOME/Bare\n", "Videos/Clipmoor"},
        {"unterminated quote", "XDG_VIDEOS_DIR=\"$HOME/Open\n", "Videos/Clipmoor"},
        {"no line end", "XDG_VIDEOS_DIR=\"$HOME/Last\"", "Last/Clipmoor"},
    };
    const AppIdentity release = AppIdentity::release();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so a file left by an earlier case could answer for one that
        // writes none. Removing a folder that does not exist is no error.
        fs::remove_all(home());
        if (c.userDirs) {
            writeFile(home() / ".config/user-dirs.dirs", *c.userDirs);
        }
        // Joining an absolute path with / drops the left side, so "/srv/videos/Clipmoor" stays as
        // it is while "Filme/Clipmoor" lands under home().
        EXPECT_EQ(release.moviesDirectory(home(), {}), home() / c.expected);
    }
}

TEST_F(UserFolders, UserDirsFileIsReadFromXDGConfigHome) {
    const fs::path config = home() / "elsewhere";
    writeFile(config / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Kino\"\n");
    // A decoy at the default place: reading it would give Wrong/Clipmoor Dev.
    writeFile(home() / ".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Wrong\"\n");
    const EnvironmentMap environment{{"XDG_CONFIG_HOME", config.string()}};
    // $HOME in the file still stands for home(), not for the folder the file was found in.
    EXPECT_EQ(AppIdentity::development().moviesDirectory(home(), environment), home() / "Kino/Clipmoor Dev");
}

// Catches a folder operation that creates what it names.
TEST_F(UserFolders, FolderOperationsCreateNothing) {
    const EnvironmentMap environment;
    for (const AppIdentity& identity : {AppIdentity::release(), AppIdentity::development()}) {
        (void)identity.supportDirectory(home(), environment);
        (void)identity.socketURL(home(), environment);
        (void)identity.moviesDirectory(home(), environment);
        (void)identity.cachesDirectory(home(), environment);
        (void)identity.bundleCachesDirectory(home(), environment);
    }
    // With an empty environment all these defaults lie under home(), so its absence proves that
    // none of them was created.
    EXPECT_FALSE(fs::exists(home()));
}

TEST(HomeDirectory, IsHOMEWhenSetElseThePasswordEntry) {
    EXPECT_EQ(homeDirectory({{"HOME", "/home/tester"}}), fs::path("/home/tester"));
    // An empty HOME counts as unset. The fallback depends on the account running the test, so it
    // is only checked to be absolute and equal to the result without HOME.
    const fs::path fallback = homeDirectory({{"HOME", ""}});
    EXPECT_TRUE(fallback.is_absolute()) << fallback;
    EXPECT_EQ(homeDirectory({}), fallback);
}

}  // namespace
}  // namespace clipmoor
