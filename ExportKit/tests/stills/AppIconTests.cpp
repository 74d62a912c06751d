/*
 * Checks how an app icon is found from three sources: a file the user names, an app bundle and an
 * icon theme. The tests write small solid-coloured PNGs into a temporary folder, so the colour of
 * a returned pixel tells which file was chosen. A bad user path or file must raise a tool error
 * with an exact message, while a bundle or theme without a usable icon gives an empty result. Text
 * files named .png stand among the candidates to show that an unreadable picture is passed over in
 * a search but refused when named directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/AppIcon.h"
#include "ExportKit/studio/UserPaths.h"
#include "MediaIO/Stills.h"
#include "StillFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using namespace stilltest;

void writePNG(const fs::path& file, int width, int height, Colour colour) {
    fs::create_directories(file.parent_path());
    Stills::write(solid(width, height, colour).view(), StillFormat::png, std::nullopt, file);
}

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(AppIconPath, TildeAndAbsoluteOnly) {
    // Home is used just for the "~/" form; the absolute path below resolves even with an empty
    // home.
    EXPECT_EQ(absoluteUserPath("~/icons/a.png", "icon", "/home/ada"), fs::path("/home/ada/icons/a.png"));
    EXPECT_EQ(absoluteUserPath("/srv/a.png", "icon", ""), fs::path("/srv/a.png"));
    const std::string refused = "bad_request: icon: use an absolute path or one that begins with ~/ (got ";
    // A relative path, another user's home and an empty string are all refused, and the message
    // repeats the text as given.
    for (const std::string given : {"a.png", "~ada/a.png", ""})
        EXPECT_EQ(errorOf([&] { AppIcon::fromFile(given, "/home/ada"); }), refused + given + ").") << given;
    // Without a known home, "~/" cannot become absolute.
    EXPECT_EQ(errorOf([] { AppIcon::fromFile("~/a.png", ""); }), refused + "~/a.png).");
}

TEST(AppIconFile, GoodIconKeepsItsSizeAndBadOnesAreRefused) {
    const testing::TemporaryFolder folder;
    writePNG(folder / "icon.png", 300, 200, {20, 180, 90});
    const Bitmap icon = AppIcon::fromFile((folder / "icon.png").string(), "");
    EXPECT_EQ(icon.width(), 300);
    EXPECT_EQ(icon.height(), 200);
    // The centre pixel shows that the colour channels come back in the right order.
    EXPECT_TRUE(near(at(icon, 150, 100), {20, 180, 90}));
    // "~/icon.png" with the folder as home.
    EXPECT_EQ(AppIcon::fromFile("~/icon.png", folder.path().string()).width(), 300);

    writeText(folder / "notes.png", "not a picture");
    { std::ofstream big(folder / "big.png"); }
    // One byte over the limit is the smallest file to refuse. Its content is no picture either, so
    // the expected message also shows that size is checked before decoding.
    fs::resize_file(folder / "big.png", AppIcon::maximumBytes + 1);
    // A directory with a picture's name must be refused as not being a file.
    fs::create_directories(folder / "dir.png");
    struct Case {
        const char* file;
        std::string expected;
    };
    const std::string base = folder.path().string() + "/";
    const std::vector<Case> cases = {
        {"missing.png", "bad_request: icon " + base + "missing.png is not a file."},
        {"dir.png", "bad_request: icon " + base + "dir.png is not a file."},
        {"big.png", "bad_request: icon " + base + "big.png is larger than 20 MB."},
        {"notes.png", "bad_request: icon " + base + "notes.png is not a readable PNG or JPEG image: "},
    };
    for (const Case& c : cases) {
        const std::string got = errorOf([&] { AppIcon::fromFile(base + c.file, ""); });
        // Just the beginning is compared, because the message for an unreadable picture goes on
        // with a reason after the colon.
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.file;
    }
}

TEST(AppIconBundle, WidestAppIconPNGWins) {
    const testing::TemporaryFolder folder;
    const fs::path app = folder / "Demo.app";
    // Width decides, not the order of names: this 120-pixel icon sorts first but loses to the
    // 152-pixel ones.
    writePNG(app / "AppIcon60x60@2x.png", 120, 120, {200, 0, 0});
    writePNG(app / "AppIcon76x76@2x~ipad.png", 152, 152, {0, 200, 0});
    writePNG(app / "AppIcon76x76b.png", 152, 152, {0, 0, 200});  // a tie: the earlier name keeps it
    // An unreadable candidate is skipped and does not make the search fail.
    writeText(app / "AppIcon-broken.png", "nope");
    // Two wider decoys follow: this one does not begin with AppIcon, and the next does not end in
    // .png.
    writePNG(app / "Other.png", 1024, 1024, {9, 9, 9});
    writePNG(app / "AppIcon.jpg.bak", 2048, 2048, {9, 9, 9});
    const std::optional<Bitmap> icon = AppIcon::fromBundle(app);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 152);
    // Green is the ~ipad file, which wins the tie because "@" sorts before "b" in the names.
    EXPECT_TRUE(near(at(*icon, 10, 10), {0, 200, 0}));

    fs::create_directories(folder / "Empty.app");
    // A bundle without icons and a path that does not exist both give an empty result, not an
    // error.
    EXPECT_FALSE(AppIcon::fromBundle(folder / "Empty.app"));
    EXPECT_FALSE(AppIcon::fromBundle(folder / "Missing.app"));
}

TEST(AppIconTheme, LargestHicolorPNGDrawnAt512) {
    const testing::TemporaryFolder folder;
    const fs::path user = folder / "user";
    const fs::path system = folder / "system";
    // The earlier folder holds the smallest icon, so the result shows that size counts across all
    // folders before folder order.
    writePNG(user / "icons/hicolor/48x48/apps/org.example.Notes.png", 48, 48, {200, 0, 0});
    writePNG(system / "icons/hicolor/256x256/apps/org.example.Notes.png", 256, 256, {0, 0, 200});
    writePNG(system / "icons/hicolor/128x128/apps/org.example.Notes.png", 128, 128, {0, 200, 0});
    // Neither the unreadable file under scalable nor the one under the non-square 512x256 may win,
    // though the latter is wider than 256.
    writeText(system / "icons/hicolor/scalable/apps/org.example.Notes.png", "svg in disguise");
    writePNG(system / "icons/hicolor/512x256/apps/org.example.Notes.png", 512, 256, {9, 9, 9});
    const std::vector<fs::path> folders = {user, system};

    const std::optional<Bitmap> icon = AppIcon::fromTheme("org.example.Notes", folders);
    ASSERT_TRUE(icon);
    // The 256-pixel source is scaled up, so callers get 512 by 512 whatever size was found.
    EXPECT_EQ(icon->width(), 512);
    EXPECT_EQ(icon->height(), 512);
    EXPECT_TRUE(near(at(*icon, 256, 256), {0, 0, 200}));

    const fs::path absolute = folder / "own.png";
    // An icon name may also be an absolute path; that file is used directly and scaled from 64 to
    // 512 as well.
    writePNG(absolute, 64, 64, {20, 180, 90});
    const std::optional<Bitmap> own = AppIcon::fromTheme(absolute.string(), folders);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->width(), 512);
    EXPECT_TRUE(near(at(*own, 100, 100), {20, 180, 90}));

    // An unknown name, one that climbs out of the theme folder, an empty name and an absolute path
    // to no file all give an empty result.
    for (const char* name : {"org.example.Missing", "../user/icons", "", "/nowhere/icon.png"})
        EXPECT_FALSE(AppIcon::fromTheme(name, folders)) << name;
}

}  // namespace
}  // namespace clipmoor
