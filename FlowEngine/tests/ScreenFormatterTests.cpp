/*
 * Pins the text form in which a screen is shown: one line per element with index, role, label,
 * optional id and value, state words and frame. Quoting, rounding and masking are tested
 * separately and then through whole lines or screen objects. The expected strings are exact, so a
 * change in spacing or order fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FlowEngine/ScreenFormatter.h"
#include "FlowEngineTesting/FakeDriver.h"

namespace clipmoor {
namespace {

using testing::element;

TEST(ScreenFormatterTests, LinesTable) {
    // The frame shows how halves round away from zero: 10.5 becomes 11, -0.5 becomes -1 and 20.5
    // becomes 21, while 100.49 drops to 100.
    UIElement focused = element("TextField", "Name", Rect(10.5, -0.5, 100.49, 20.5), "name", "Ada");
    focused.focused = true;
    focused.enabled = false;
    // A value is left out when it repeats the label, as with the "OK" button, and shown when it
    // differs or there is no label. A newline turns into a space, but the carriage return and tab
    // stay as they are.
    struct Case {
        UIElement element;
        const char* line;
    } cases[] = {
        {element("StaticText", "Welcome back", Rect(24, 96, 345, 41)),
         R"([0] StaticText "Welcome back" @24,96,345,41)"},
        {element("Button", "OK", Rect(0, 0, 1, 1), std::nullopt, "OK"), R"([0] Button "OK" @0,0,1,1)"},
        {element("Slider", "Volume", Rect(0, 0, 1, 1), std::nullopt, "40%"),
         R"([0] Slider "Volume" value="40%" @0,0,1,1)"},
        {element("Cell", std::nullopt, Rect(0, 0, 1, 1), std::nullopt, "42"),
         R"([0] Cell value="42" @0,0,1,1)"},
        {focused, R"([0] TextField "Name" id=name value="Ada" disabled focused @11,-1,100,21)"},
        {element("Text", "a\"b\\", Rect(0, 0, 1, 1)), R"([0] Text "a\"b\\" @0,0,1,1)"},
        {element("Text", "two\nlines\r\tend", Rect(0, 0, 1, 1)), "[0] Text \"two lines\r\tend\" @0,0,1,1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenFormatter::line(0, c.element), c.line);
}

TEST(ScreenFormatterTests, QuotesCutPastEightyUserPerceivedCharacters) {
    const std::string eighty(80, 'x');
    EXPECT_EQ(ScreenFormatter::quote(eighty), "\"" + eighty + "\"");
    // 81 characters are one too many: 77 are kept and three dots added, which makes 80 again.
    EXPECT_EQ(ScreenFormatter::quote(eighty + "y"), "\"" + std::string(77, 'x') + "...\"");
    // 80 accented letters (two code points each) are 80 characters, not 160.
    std::string accents;
    for (int i = 0; i < 80; ++i)
        accents += "e\u0301";
    EXPECT_EQ(ScreenFormatter::quote(accents), "\"" + accents + "\"");
    // The cut comes before escaping, so quotes can push the text past 80.
    EXPECT_EQ(ScreenFormatter::quote(std::string(81, '"')).size(), 2 + 77 * 2 + 3);
}

TEST(ScreenFormatterTests, NonFiniteAndHugeFrameNumbersAreNeverCastUnchecked) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ScreenFormatter::coordinate(nan), "0");
    EXPECT_EQ(ScreenFormatter::coordinate(inf), "0");
    // Finite numbers are held within ±1e15, whereas NaN and infinity have no usable position and
    // become 0.
    EXPECT_EQ(ScreenFormatter::coordinate(1e300), "1000000000000000");
    EXPECT_EQ(ScreenFormatter::coordinate(-1e300), "-1000000000000000");
    EXPECT_EQ(ScreenFormatter::coordinate(-0.5), "-1");
    EXPECT_EQ(ScreenFormatter::line(2, element("Image", std::nullopt, Rect(nan, inf, -inf, 1e20))),
              "[2] Image @0,0,0,1000000000000000");
}

TEST(ScreenFormatterTests, ScreenObjectAndItsNotes) {
    ScreenState empty;
    // A missing title is written as null, but alert, modal and animating have no key at all unless
    // they are set.
    EXPECT_EQ(ScreenFormatter::screen(empty, "s1"),
              JSONValue::parse(R"({"screen_id": "s1", "title": null, "keyboard": false, "elements": []})"));
    ScreenState flagged = testing::screenOf({element("Button", "Allow", Rect(1, 2, 3, 4))}, "Map");
    flagged.alert = "Allow location?";
    flagged.modal = true;
    flagged.animating = true;
    const JSONValue shown = ScreenFormatter::screen(flagged, "s7");
    EXPECT_EQ(shown.get("alert")->stringValue(), "Allow location? (only its elements are listed)");
    EXPECT_TRUE(shown.get("modal"));
    EXPECT_TRUE(shown.get("animating"));
    EXPECT_EQ(shown.get("elements")->asArray()->at(0).stringValue(), R"([0] Button "Allow" @1,2,3,4)");
}

TEST(ScreenFormatterTests, MaskedTextsBecomeBulletsOnlyInTextInputs) {
    ScreenState screen =
        testing::screenOf({element("SecureTextField", "Password", {}, std::nullopt, "hunter2"),
                           element("TextField", "Note", {}, std::nullopt, "say hunter2 twice"),
                           element("StaticText", "hunter2", {}, std::nullopt, "hunter2")});
    const ScreenState masked = ScreenFormatter::masked(screen, {"hunter2"});
    // Seven bullets stand for the seven characters of "hunter2". In the note only the matching
    // part is replaced, and the static text keeps the word because it is no input.
    EXPECT_EQ(masked.elements[0].value, "•••••••");
    EXPECT_EQ(masked.elements[1].value, "say ••••••• twice");
    EXPECT_EQ(masked.elements[2].value, "hunter2");
    EXPECT_EQ(ScreenFormatter::summary(masked.elements[0]),
              JSONValue::parse(R"({"role": "SecureTextField", "label": "Password", "value": "•••••••"})"));
}

}  // namespace
}  // namespace clipmoor
