/*
 * Checks how JSON arguments become typed tool arguments and what is derived from them. Decoding is
 * tested first: wrong types must fail with an error that names the key, while nulls and unknown
 * keys pass. The later tests fill the structs directly, or from a saved flow, and check the values
 * computed from them. No studio or driver is involved.
 */
#include <gtest/gtest.h>

#include "FlowEngine/ToolArguments.h"

namespace clipmoor {
namespace {

// Turns the expected exception into a value the caller can inspect. If the text decodes after all,
// the failure is recorded here and an empty error is returned, so the test goes on to its next
// row.
ToolError decodeFailure(std::string_view text) {
    try {
        decodeArguments<ActionArgs>(JSONValue::parse(text));
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << text << " decoded";
    return ToolError();
}

// The key is given as a path: the second entry of `from` is from[1], since positions count from 0,
// and a nested key is target.nth. When the arguments as a whole are no object there is no key to
// name, so the hint begins with "Invalid arguments" instead.
TEST(ToolArgumentsTests, WrongTypesFailAsBadRequestNamingTheKey) {
    struct Case {
        const char* arguments;
        const char* hintStart;
    } cases[] = {
        {R"({"nth": 1.5})", "Invalid argument nth: "},
        {R"({"label": 3})", "Invalid argument label: "},
        {R"({"from": [1, "2"]})", "Invalid argument from[1]: "},
        {R"({"target": {"nth": 0.5}})", "Invalid argument target.nth: "},
        {R"({"submit": "true"})", "Invalid argument submit: "},
        {R"([1, 2])", "Invalid arguments: "},
        {R"("tap")", "Invalid arguments: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolError error = decodeFailure(c.arguments);
        EXPECT_EQ(error.code, "bad_request");
        EXPECT_TRUE(error.hint.starts_with(c.hintStart)) << error.hint;
        EXPECT_FALSE(error.details);
    }
}

TEST(ToolArgumentsTests, NullExtraKeysAndIntegersForNumbersDecode) {
    const auto a = decodeArguments<ActionArgs>(
        JSONValue::parse(R"({"x": 12, "y": null, "session_id": "s", "take_over": true, "label": "OK"})"));
    EXPECT_EQ(a.x, 12.0);
    // An explicit null is the same as a missing key, not an error and not 0.
    EXPECT_FALSE(a.y);
    EXPECT_EQ(a.label, "OK");
    const auto empty = decodeArguments<ActionArgs>(JSONValue::Object{});
    EXPECT_EQ(empty.selector(), ElementSelector{});
    EXPECT_NO_THROW(decodeArguments<PrepareMac>(JSONValue::Object{}));
    EXPECT_NO_THROW(
        decodeArguments<FlowArgs>(JSONValue::parse(R"({"caption_translations": {"de": ["Hallo"]}})")));
}

TEST(ToolArgumentsTests, ZoomIsExactAndPointsArePairs) {
    ActionArgs a;
    // Not set is kept apart from "auto", so a caller can tell a default from a choice.
    EXPECT_FALSE(a.zoomMode());
    a.zoom = "on";
    EXPECT_EQ(a.zoomMode(), ZoomChoice::on);
    a.zoom = "auto";
    EXPECT_EQ(a.zoomMode(), ZoomChoice::automatic);
    a.zoom = "On";
    try {
        a.zoomMode();
        ADD_FAILURE();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.hint, "Unknown `zoom` \"On\"; use auto, on or off.");
    }
    EXPECT_EQ(ActionArgs::point(std::vector<double>{120, 300}), (Point{120, 300}));
    EXPECT_FALSE(ActionArgs::point(std::nullopt));
    // A missing point is fine, but one that is given must have exactly two numbers; none and three
    // are both refused.
    for (const std::vector<double>& bad : {std::vector<double>{}, std::vector<double>{1, 2, 3}}) {
        try {
            ActionArgs::point(bad);
            ADD_FAILURE();
        } catch (const ToolError& error) {
            EXPECT_EQ(error.hint, "Points are [x, y].");
        }
    }
}

// The item's name is trimmed, and a blank one counts as none. A real name asks for the menu bar by
// itself, even against menuBar false, as the second row shows.
TEST(ToolArgumentsTests, MenuBarRequest) {
    struct Case {
        std::optional<bool> menuBar;
        std::optional<std::string> item;
        bool wanted;
        std::optional<std::string> label;
    } cases[] = {
        {std::nullopt, "   ", false, std::nullopt},
        {false, "  Clock\t", true, "Clock"},
        {true, std::nullopt, true, std::nullopt},
        {std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        PrepareMac mac;
        mac.menuBar = c.menuBar;
        mac.menuBarItem = c.item;
        EXPECT_EQ(mac.menuBarRequest(), std::make_pair(c.wanted, c.label));
    }
}

TEST(ToolArgumentsTests, PreparationsFromSavedFlows) {
    Flow flow;
    flow.target.project = "App.xcodeproj";
    flow.target.appPath = "/build/App.app";
    flow.environment.locale = "de_DE";
    EXPECT_EQ(PrepareIOS(flow).project, "App.xcodeproj");
    // The project wins over the app's path; the path is used only once the project is gone, as the
    // check after the reset shows.
    EXPECT_FALSE(PrepareIOS(flow).appPath);
    EXPECT_EQ(PrepareIOS(flow).locale, "de_DE");
    flow.target.project.reset();
    EXPECT_EQ(PrepareIOS(flow).appPath, "/build/App.app");

    flow.target.kind = TargetKind::macos;
    // A flow without a saved size keeps the window as it is. With one, the size is passed on and
    // keeping is switched off, so the two never ask for different things.
    EXPECT_EQ(PrepareMac(flow).keepWindowSize, true);
    EXPECT_FALSE(PrepareMac(flow).windowSize);
    flow.target.windowSize = Size{1280, 720};
    EXPECT_EQ(PrepareMac(flow).windowSize, (std::vector<double>{1280, 720}));
    EXPECT_EQ(PrepareMac(flow).keepWindowSize, false);
}

TEST(ToolArgumentsTests, ObserversNeverSeeAMaskedText) {
    // "héllo!" has six characters but seven bytes in UTF-8. Six bullets show that characters are
    // counted.
    const JSONValue masked = JSONValue::parse(R"({"text": "héllo!", "mask": true})");
    EXPECT_EQ(argumentsForObservers("type_text", masked).get("text")->stringValue(),
              "\u2022\u2022\u2022\u2022\u2022\u2022");
    const JSONValue plain = JSONValue::parse(R"({"text": "hello", "mask": false})");
    EXPECT_EQ(argumentsForObservers("type_text", plain), plain);
    // Masking belongs to type_text; another tool's arguments pass through unchanged even with the
    // same keys.
    EXPECT_EQ(argumentsForObservers("tap", masked), masked);
}

}  // namespace
}  // namespace clipmoor
