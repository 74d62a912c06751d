/*
 * Tables of inputs and expected results pin down three calls: the aspect-ratio check, the screen
 * size read from a fake desktop, and the warning texts built from two flags.
 */
#include <gtest/gtest.h>

#include "MacDriver/MacEnvironment.h"
#include "X11Desktop/FakeDesktop.h"

namespace clipmoor {
namespace {

TEST(MacEnvironment, SixteenByNineAndTheVisibleScreen) {
    // 1216 by 684 is the less familiar exact match: 1216 * 9 and 684 * 16 are both 10944.
    for (Size size : {Size{1280, 720}, Size{1920, 1080}, Size{1216, 684}})
        EXPECT_TRUE(MacEnvironment::isSixteenByNine(size));
    // NaN compares unequal to everything, so a check must accept matches rather than reject
    // differences.
    for (Size size : {Size{1280, 800}, Size{1280, 0}, Size{1280, -720}, Size{1280, std::nan("")}})
        EXPECT_FALSE(MacEnvironment::isSixteenByNine(size));

    FakeDesktop desktop;
    EXPECT_EQ(MacEnvironment::visibleScreenSize(*desktop.connect()), (Size{1440, 875}));
    // The expected size belongs to the second entry, so neither list order nor standing at the
    // origin decides.
    desktop.setMonitors({{"left", {0, 0, 1280, 1024}, false}, {"main", {1280, 0, 1920, 1080}, true}});
    EXPECT_EQ(MacEnvironment::visibleScreenSize(*desktop.connect()), (Size{1920, 1080}));
}

TEST(MacEnvironment, NotesSayWhatCanShowUpInATake) {
    const std::string banner =
        "Banners never enter Clipmoor's window recording, but they can cover the app while Clipmoor moves "
        "the "
        "pointer during a take: ask the user to turn on Do Not Disturb.";
    const std::string icons =
        "desktop: the file manager shows icons on the desktop. Window takes never show them; screen "
        "recordings the user makes for import_video do, so suggest hiding them first.";
    struct Case {
        bool icons;
        std::optional<bool> focus;
        std::vector<std::string> notes;
    };
    // An unknown focus state gets its own wording, and the notification note comes before the icon
    // note.
    const Case cases[] = {
        {true,
         std::nullopt,
         {"notifications: could not tell whether Do Not Disturb is on. " + banner, icons}},
        {false, false, {"notifications: Do Not Disturb is off. " + banner}},
        {true, true, {icons}},
        {false, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacEnvironment::notes(c.icons, c.focus), c.notes);
}

}  // namespace
}  // namespace clipmoor
