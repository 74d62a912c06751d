/*
 * Pins the built-in backgrounds and the frame styles by their string ids. Each lookup takes an id
 * and either returns a value or throws a ToolError whose code and full hint text are compared, so
 * rewording a message breaks these tests. The background table is matched by position as well as
 * by id, which makes catalogue order part of the contract. The JSON tests compare encoded text, so
 * key order and number format count too.
 */
#include <gtest/gtest.h>

#include "DemoCore/errors/ToolError.h"
#include "RenderCore/Background.h"

namespace clipmoor {
namespace {

const char* const backgroundMessageTail =
    "; use one of aurora, sunset, ocean, mint, midnight, graphite, paper, blur.";

// Catches a reordered catalogue, a wrong light threshold or light judged from one colour alone.
TEST(Background, CatalogueOrderAndLightness) {
    struct Case {
        const char* id;
        const char* name;
        bool light;
    };
    const Case cases[] = {{"aurora", "Aurora", false},     {"sunset", "Sunset", false},
                          {"ocean", "Ocean", false},       {"mint", "Mint", true},
                          {"midnight", "Midnight", false}, {"graphite", "Graphite", false},
                          {"paper", "Paper", true},        {"blur", "Blurred take", false}};
    // This must stop the test on a mismatch, because the loop indexes the catalogue with the
    // table's length.
    ASSERT_EQ(Background::all().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].id);
        const auto background = Background::withId(cases[i].id);
        EXPECT_EQ(background, Background::all()[i]);
        EXPECT_EQ(background.name, cases[i].name);
        EXPECT_EQ(background.isLight(), cases[i].light);
    }
    // Sunset's top colour alone would count as light; the mean of both does not.
    const auto sunsetBackground = Background::withId("sunset");
    // The reference points into the local above, so that local has to outlive it. std::get throws
    // if sunset is no longer a linear gradient.
    const auto& sunset = std::get<Background::Linear>(sunsetBackground.kind);
    EXPECT_GT(sunset.top.luma(), 0.6);
    // With the top above 0.6 and the mean at most 0.51, the bottom colour must be below 0.42.
    EXPECT_NEAR((sunset.top.luma() + sunset.bottom.luma()) / 2, 0.50, 0.01);
}

// Catches case-insensitive lookup or an unknown id replaced by a default.
TEST(Background, UnknownIdsAreRefusedWithTheWholeList) {
    // These rule out case folding, a default for an empty id, matching on the prefix "blur", and
    // trimming.
    for (const char* id : {"Aurora", "", "blurred", "aurora "}) {
        SCOPED_TRACE(id);
        try {
            Background::withId(id);
            // ADD_FAILURE records the failure and carries on, so the remaining ids are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_EQ(error.hint, std::string("Unknown background \"") + id + "\"" + backgroundMessageTail);
        }
    }
}

TEST(Background, JSONNamesTheKindAndItsColours) {
    const auto json = toJSON(Background::withId("midnight"));
    EXPECT_EQ(json::encodeText(json),
              R"({"id":"midnight","inner":{"alpha":1,"blue":0.35,"green":0.19,"red":0.16},"kind":"radial",)"
              R"("name":"Midnight","outer":{"alpha":1,"blue":0.09,"green":0.04,"red":0.03}})");
    // The blurred kind has no colours of its own, so no colour keys appear.
    EXPECT_EQ(json::encodeText(toJSON(Background::withId("blur"))),
              R"({"id":"blur","kind":"blurred","name":"Blurred take"})");
}

// Catches "auto" resolved the wrong way round, camelCase ids accepted, or a wrong message.
TEST(FrameStyle, LookupByIdAndKind) {
    EXPECT_EQ(frameStyle("auto", TargetKind::ios), FrameStyle::device);
    EXPECT_EQ(frameStyle("auto", TargetKind::macos), FrameStyle::window);
    // An explicit id wins over the target: a device frame stays a device frame on macOS.
    EXPECT_EQ(frameStyle("device_light", TargetKind::macos), FrameStyle::deviceLight);
    EXPECT_EQ(frameStyle("none", TargetKind::ios), FrameStyle::none);
    EXPECT_TRUE(isDeviceFrame(FrameStyle::deviceLight));
    EXPECT_FALSE(isDeviceFrame(FrameStyle::window));
    for (const char* id : {"deviceLight", "Auto", "phone"}) {
        SCOPED_TRACE(id);
        try {
            frameStyle(id, TargetKind::ios);
            ADD_FAILURE() << "accepted";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_EQ(error.hint, std::string("Unknown frame \"") + id +
                                      "\"; use auto, device, device_light, window, none.");
        }
    }
}

}  // namespace
}  // namespace clipmoor
