// The app icon of a desktop app's stills, from a real desktop entry and hicolor theme in temporary
// XDG folders.
#include <gtest/gtest.h>

#include <fstream>

#include "DesktopAppIcon.h"
#include "MediaIO/Stills.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Writes a square, opaque picture whose red value serves as a tag, so that a test can tell from
// the resulting icon which file the lookup chose. The parent folders are created first, so callers
// can name theme folders that do not exist yet.
void writePNG(const fs::path& file, int side, std::uint8_t red) {
    fs::create_directories(file.parent_path());
    Bitmap picture(side, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Four bytes a pixel, with red at offset 2 and alpha at offset 3.
            std::uint8_t* pixel = picture.row(y) + 4 * x;
            pixel[2] = red;
            pixel[3] = 255;
        }
    }
    Stills::write(picture.view(), StillFormat::png, std::nullopt, file);
}

// Samples the middle, away from edges that scaling might blend. For a 512-pixel icon this is row
// 256, byte 4 * 256 + 2 = 1026.
int redAtCentre(const Bitmap& icon) {
    return icon.row(icon.height() / 2)[4 * (icon.width() / 2) + 2];
}

TEST(DesktopAppIcon, TheInstalledEntrysLargestHicolorPictureAt512) {
    const testing::TemporaryFolder folder;
    const fs::path home = folder / "home";
    const fs::path system = folder / "system";
    fs::create_directories(home / "applications");
    // The unnamed stream closes at the end of the statement, so the entry is on disk before the
    // lookup reads it.
    std::ofstream(home / "applications" / "org.example.App.desktop")
        << "[Desktop Entry]\nType=Application\nName=App\nExec=app\nIcon=org.example.App\n";
    // The small picture is in the home folder and the large one in the system folder: a lookup
    // that stopped at the first folder with a match would give red 40, not 200.
    writePNG(home / "icons" / "hicolor" / "48x48" / "apps" / "org.example.App.png", 48, 40);
    writePNG(system / "icons" / "hicolor" / "256x256" / "apps" / "org.example.App.png", 256, 200);
    writePNG(system / "icons" / "hicolor" / "scalable" / "apps" / "org.example.App.png", 64, 90);
    const EnvironmentMap environment{{"XDG_DATA_HOME", home.string()}, {"XDG_DATA_DIRS", system.string()}};

    FlowTarget app;
    app.kind = TargetKind::macos;
    app.bundleId = "org.example.App";
    const std::optional<Bitmap> icon = desktopAppIcon(app, environment);
    ASSERT_TRUE(icon);
    // Larger than each source picture, so the 256-pixel one must have been scaled up by two.
    EXPECT_EQ(icon->width(), 512);
    EXPECT_EQ(icon->height(), 512);
    EXPECT_EQ(redAtCentre(*icon), 200);

    // The entry named by the target's path serves as well.
    app.bundleId.reset();
    app.appPath = (home / "applications" / "org.example.App.desktop").string();
    ASSERT_TRUE(desktopAppIcon(app, environment));

    // Nothing to show: no icon, an entry without one, an unsafe icon name, a phone app.
    std::ofstream(home / "applications" / "bare.desktop") << "[Desktop Entry]\nName=Bare\n";
    std::ofstream(home / "applications" / "sneaky.desktop")
        << "[Desktop Entry]\nIcon=../../org.example.App\n";
    for (const char* id : {"bare", "sneaky", "missing"}) {
        FlowTarget other;
        other.kind = TargetKind::macos;
        other.bundleId = id;
        EXPECT_FALSE(desktopAppIcon(other, environment)) << id;
    }
    // Same identifier as the app that had an icon above; only the kind, left at its default,
    // differs.
    FlowTarget phone;
    phone.bundleId = "org.example.App";
    EXPECT_FALSE(desktopAppIcon(phone, environment));
}

}  // namespace
}  // namespace clipmoor
