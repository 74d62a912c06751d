/*
 * Checks two helpers that need no studio or driver: the end points of a swipe, and the normalising
 * of typographic characters by which typed text is found on a screen.
 */
#include <gtest/gtest.h>

#include "FlowEngine/ActionGeometry.h"
#include "FlowEngineTesting/FakeDriver.h"

namespace clipmoor {
namespace {

TEST(ActionGeometryTests, SwipePointsTable) {
    const Size phone{402, 874};
    // Small areas still get 60 points of travel to each side of their centre, held 2 points inside
    // the screen. In the third case the centre x is 20, which gives 80 and, instead of -40, 2.
    struct Case {
        const char* direction;
        Rect rect;
        Point from, to;
    } cases[] = {
        {"left", Rect(phone), {361.8, 437}, {40.2, 437}},
        {"up", Rect(phone), {201, 742.9}, {201, 131.1}},
        {"left", Rect(10, 100, 20, 20), {80, 110}, {2, 110}},
        {"right", Rect(300, 200, 100, 44), {290, 222}, {400, 222}},
        {"down", Rect(0, 860, 100, 10), {50, 805}, {50, 872}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        const auto [from, to] = swipePoints(c.direction, c.rect, phone);
        EXPECT_NEAR(from.x, c.from.x, 1e-9);
        EXPECT_NEAR(from.y, c.from.y, 1e-9);
        EXPECT_NEAR(to.x, c.to.x, 1e-9);
        EXPECT_NEAR(to.y, c.to.y, 1e-9);
    }
    // Directions match exactly: case, a leading space and an empty string all lead to a refusal.
    for (const char* bad : {"Left", " up", "sideways", ""}) {
        try {
            swipePoints(bad, Rect(phone), phone);
            ADD_FAILURE() << bad;
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_EQ(error.hint, "direction must be up, down, left or right.");
        }
    }
}

TEST(ActionGeometryTests, TypographicTextCountsAsTyped) {
    EXPECT_EQ(TypedText::normalize("\u201CHi\u201D \u2018a\u2019 \u2014 \u2013 \u2026\u00A0x\u2032\u2033"),
              "\"Hi\" 'a' -- - ... x'\"");
    ScreenState screen =
        testing::screenOf({testing::element("TextField", "Quote", {}, std::nullopt,
                                            "He said \u201Chi\u201D \u2014 it\u2019s\u2026"),
                           testing::element("StaticText", "Other", {}, std::nullopt, "plain words")});
    // The curly quotes and the dash in the field match their plain forms, but case still counts,
    // and the value of a StaticText is not taken for typed text.
    EXPECT_TRUE(TypedText::isVisible("He said \"hi\" -- it's...", screen));
    EXPECT_FALSE(TypedText::isVisible("he said", screen));
    EXPECT_FALSE(TypedText::isVisible("plain words", screen));
}

}  // namespace
}  // namespace clipmoor
