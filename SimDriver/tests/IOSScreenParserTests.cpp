// From accessibility trees to the screen agents see.

#include <gtest/gtest.h>

#include "SimDriver/IOSScreenParser.h"

namespace clipmoor {
namespace {

// Feeds small hand-made accessibility trees to IOSScreenParser::parse and checks the resulting
// ScreenState. Most tests reduce the state to short "role:label" strings, which fix both which
// elements are listed and their order. All frames are chosen against this 400 by 800 screen, so a
// change of its size would shift the edge cases below.
const Size screen{400, 800};

// Lets a tree be written as nested braces. The values are positional, so the order of the fields
// matters to every test, and the defaulted ones at the end can be left out.
struct N {
    std::optional<std::string> type;
    std::optional<std::string> label;
    // The default frame lies well inside the screen, so a node written without one is never
    // dropped for its position.
    Rect frame{10, 10, 100, 40};
    std::vector<AXNode> children = {};
    std::optional<std::string> identifier = std::nullopt;
    std::optional<std::string> value = std::nullopt;
    std::optional<std::string> subrole = std::nullopt;

    // The implicit conversion is what allows an N inside a list of AXNode children, and so the
    // nesting.
    operator AXNode() const {
        AXNode node;
        node.type = type;
        node.label = label;
        node.frame = frame;
        node.children = children;
        node.identifier = identifier;
        node.value = value;
        node.subrole = subrole;
        return node;
    }
};

AXNode app(std::vector<AXNode> children) {
    return N{"Application", "Demo", Rect(0, 0, 400, 800), std::move(children)};
}
// It has no label, so it adds no element of its own to the expected lists.
AXNode window(std::vector<AXNode> children) {
    return N{"Window", std::nullopt, Rect(0, 0, 400, 800), std::move(children)};
}

// Writes an element without a label as "-", so "Button:-" means a listed button that has none.
std::vector<std::string> labels(const ScreenState& state) {
    std::vector<std::string> out;
    for (const UIElement& element : state.elements)
        out.push_back(element.role + ":" + element.label.value_or("-"));
    return out;
}

using V = std::vector<std::string>;

// Without any node the state is blank but still carries the size it was given.
TEST(ScreenParser, EmptyInputIsAnEmptyScreen) {
    ScreenState state = IOSScreenParser::parse({}, screen);
    EXPECT_EQ(state, (ScreenState{std::nullopt, std::nullopt, false, false, false, {}, screen}));
}

// Without an Application, only the first node and its content count, so `later` is dropped. With
// applications present, each of them is a root and other top nodes are ignored, even one that
// comes first.
TEST(ScreenParser, RootsAreTheApplicationsElseTheFirstNode) {
    AXNode loose = N{"Other", "first", Rect(0, 0, 50, 50), {N{"Button", "inside"}}};
    AXNode later = N{"Button", "ignored"};
    EXPECT_EQ(labels(IOSScreenParser::parse({loose, later}, screen)), (V{"Other:first", "Button:inside"}));
    AXNode one = app({N{"Button", "one"}});
    AXNode two = app({N{"Button", "two"}});
    EXPECT_EQ(labels(IOSScreenParser::parse({later, one, two}, screen)), (V{"Button:one", "Button:two"}));
}

// Compares three buttons around a text. With a label, the button is listed and its content is not.
// With only an identifier, both are listed. With neither, the button vanishes and its content
// stays.
TEST(ScreenParser, LabelledGroupsSwallowTheirContent) {
    AXNode button = N{"Button", "Save", Rect(10, 10, 100, 40), {N{"StaticText", "Save label"}}};
    EXPECT_EQ(labels(IOSScreenParser::parse({app({button})}, screen)), (V{"Button:Save"}));
    AXNode bare = N{"Button", std::nullopt, Rect(10, 10, 100, 40), {N{"StaticText", "Inner"}}, "save"};
    EXPECT_EQ(labels(IOSScreenParser::parse({app({bare})}, screen)), (V{"Button:-", "StaticText:Inner"}));
    AXNode empty = N{"Button", std::nullopt, Rect(10, 10, 100, 40), {N{"StaticText", "Inner"}}};
    EXPECT_EQ(labels(IOSScreenParser::parse({app({empty})}, screen)), (V{"StaticText:Inner"}));

    AXNode cell = N{"Cell", "Row", Rect(0, 100, 400, 60), {N{"Cell", "Inner", Rect(20, 110, 100, 20)}}};
    ScreenState state = IOSScreenParser::parse({app({cell})}, screen);
    ASSERT_EQ(state.elements.size(), 1u);
    EXPECT_EQ(state.elements[0].frame, Rect(0, 100, 400, 60));
    // The cell keeps its own frame, but the tap goes to the centre of the inner cell: 20 + 100 / 2
    // = 70 and 110 + 20 / 2 = 120. The outer centre would be 200, 130.
    EXPECT_EQ(state.elements[0].activationPoint, (Point{70, 120}));
    // The application itself takes handle 0, so its first child has 1.
    EXPECT_EQ(state.elements[0].handle, 1);
}

// Right and bottom edges are exclusive: a frame starting at x 400 or y 800 is outside. So is one
// that ends at 0 (-10 + 10) or has no width. A frame at 399, 799 still shows one point and is
// listed.
TEST(ScreenParser, OnlyFramesOnScreenAreListed) {
    AXNode rightEdge = N{"Button", "right", Rect(400, 10, 10, 10)};
    AXNode bottomEdge = N{"Button", "bottom", Rect(10, 800, 10, 10)};
    AXNode endsAtZero = N{"Button", "left", Rect(-10, 10, 10, 10)};
    AXNode flat = N{"Button", "flat", Rect(10, 10, 0, 10)};
    AXNode inside = N{"Button", "in", Rect(399, 799, 10, 10)};
    EXPECT_EQ(
        labels(IOSScreenParser::parse({app({rightEdge, bottomEdge, endsAtZero, flat, inside})}, screen)),
        (V{"Button:in"}));
}

TEST(ScreenParser, ACoveredScreenIsDroppedOnlyUnderAWindowWithAHeadingOnTop) {
    // Builds an unlabelled node that fills the screen and holds a button, with a heading on
    // request. Two such siblings act as a screen lying over another.
    auto page = [](std::string name, bool heading) {
        std::vector<AXNode> content{N{"Button", name + " button"}};
        if (heading)
            content.push_back(N{"Heading", name + " title"});
        return AXNode(N{"Other", std::nullopt, Rect(0, 0, 400, 800), content});
    };
    ScreenState covered =
        IOSScreenParser::parse({app({window({page("back", false), page("front", true)})})}, screen);
    EXPECT_TRUE(covered.modal);
    EXPECT_EQ(covered.title, "front title");
    EXPECT_EQ(labels(covered), (V{"Button:front button", "Heading:front title"}));

    // Without a heading on the front page, the back page is not treated as covered, and both
    // buttons are listed.
    ScreenState noHeading =
        IOSScreenParser::parse({app({window({page("back", false), page("front", false)})})}, screen);
    EXPECT_FALSE(noHeading.modal);
    EXPECT_EQ(noHeading.elements.size(), 2u);

    // The same pages directly under the application are not reduced either: two buttons and one
    // heading remain. The title is still taken from the heading.
    ScreenState underRoot = IOSScreenParser::parse({app({page("back", false), page("front", true)})}, screen);
    EXPECT_FALSE(underRoot.modal);
    EXPECT_EQ(underRoot.elements.size(), 3u);
    EXPECT_EQ(underRoot.title, "front title");

    // Content of unlabelled nodes only does not make a screen.
    AXNode blank = N{"Other", std::nullopt, Rect(0, 0, 400, 800), {N{"Other", std::nullopt}}};
    EXPECT_FALSE(IOSScreenParser::parse({app({window({blank, page("front", true)})})}, screen).modal);
}

// The keyboard starts at y 500, and the cut lies one point higher: a button at 498.9 stays, one at
// 499 goes. The stray key at y 100 is above the cut and is still left out, because of its role.
TEST(ScreenParser, TheKeyboardHidesWhatLiesBelowItsTop) {
    AXNode keyboard =
        N{"Keyboard", std::nullopt, Rect(0, 500, 400, 300), {N{"Key", "q", Rect(0, 510, 40, 40)}}};
    AXNode strayKey = N{"Key", "z", Rect(0, 100, 40, 40)};
    AXNode above = N{"Button", "above", Rect(0, 498.9, 40, 10)};
    AXNode onEdge = N{"Button", "edge", Rect(0, 499, 40, 10)};
    ScreenState state = IOSScreenParser::parse({app({above, onEdge, strayKey, keyboard})}, screen);
    EXPECT_TRUE(state.keyboard);
    EXPECT_EQ(labels(state), (V{"Button:above"}));
}

// Three different key names, in any case, are taken as a keyboard even without a Keyboard node.
// The named keys are dropped while "q" stays. In the second tree shift appears twice, so only two
// names count and nothing is dropped.
TEST(ScreenParser, KeyLabelsAloneMeanAKeyboard) {
    auto key = [](std::string label) { return AXNode(N{"Button", label, Rect(0, 600, 40, 40)}); };
    ScreenState state =
        IOSScreenParser::parse({app({key("Shift"), key("DELETE"), key("return"), key("q")})}, screen);
    EXPECT_TRUE(state.keyboard);
    EXPECT_EQ(labels(state), (V{"Button:q"}));
    ScreenState two = IOSScreenParser::parse({app({key("shift"), key("space"), key("Shift")})}, screen);
    EXPECT_FALSE(two.keyboard);
    EXPECT_EQ(two.elements.size(), 3u);
}

// With an alert and a later sheet, only the sheet's content is listed, and even the button after
// it is left out. The sheet has no label, so the state says "alert". The title still comes from
// the heading outside it.
TEST(ScreenParser, TheLastAlertIsTheOneListed) {
    AXNode heading = N{"Heading", "Inbox"};
    AXNode alert = N{"Alert", "Old", Rect(50, 300, 300, 200), {N{"Button", "OK", Rect(60, 400, 100, 40)}}};
    AXNode sheet =
        N{"Sheet",
          std::nullopt,
          Rect(0, 400, 400, 400),
          {N{"Button", "Delete", Rect(10, 500, 380, 50)}, N{"Button", "Cancel", Rect(10, 560, 380, 50)}}};
    AXNode after = N{"Button", "Behind", Rect(10, 10, 50, 50)};
    ScreenState state = IOSScreenParser::parse({app({heading, alert, sheet, after})}, screen);
    EXPECT_EQ(state.alert, "alert");
    EXPECT_EQ(state.title, "Inbox");
    EXPECT_EQ(labels(state), (V{"Button:Delete", "Button:Cancel"}));
    EXPECT_EQ(state.elements[0].handle, 1);

    // A subrole can mark an alert too, in any case, and its label becomes the alert text. The
    // alert is then the root of the list and has handle 0.
    AXNode labelled = N{"Other", "Allow?", Rect(50, 300, 300, 200), {}, std::nullopt, std::nullopt, "ALERT"};
    ScreenState own = IOSScreenParser::parse({app({after, labelled})}, screen);
    EXPECT_EQ(own.alert, "Allow?");
    EXPECT_EQ(own.elements[0].handle, 0);
    // The subrole must match as a whole; merely beginning with "alert" is not enough.
    AXNode notAlert = N{"Other", "x", Rect(50, 300, 300, 200), {}, std::nullopt, std::nullopt, "alert sheet"};
    EXPECT_EQ(IOSScreenParser::parse({app({notAlert})}, screen).alert, std::nullopt);
}

TEST(ScreenParser, ScrollBarsBackdropsAndRepeatedText) {
    AXNode scrollBar = N{"Slider", "Vertical Scroll Bar, 2 pages"};
    AXNode volume = N{"Slider", "Volume"};
    // Both groups are as wide as the screen. At 700 of 800 points in height a group counts as a
    // backdrop and is dropped; at 699.5 it is kept.
    AXNode backdrop = N{"Group", "backdrop", Rect(0, 0, 400, 700)};
    AXNode tall = N{"Group", "tall", Rect(0, 0, 400, 699.5)};
    EXPECT_EQ(labels(IOSScreenParser::parse({app({scrollBar, volume, backdrop, tall})}, screen)),
              (V{"Slider:Volume", "Group:tall"}));

    // A text that repeats a label already listed is dropped, whether the label came from another
    // text or from a button. An identifier keeps it in the list.
    AXNode text = N{"StaticText", "Hello"};
    AXNode again = N{"StaticText", "Hello"};
    AXNode withId = N{"StaticText", "Hello", Rect(10, 10, 100, 40), {}, "greeting"};
    EXPECT_EQ(labels(IOSScreenParser::parse({app({text, again})}, screen)).size(), 1u);
    EXPECT_EQ(labels(IOSScreenParser::parse({app({text, withId})}, screen)).size(), 2u);
    AXNode button = N{"Button", "Hello"};
    EXPECT_EQ(labels(IOSScreenParser::parse({app({button, text})}, screen)), (V{"Button:Hello"}));
}

TEST(ScreenParser, LargeAndDeepTreesInOnePass) {
    std::vector<AXNode> rows;
    for (int i = 0; i < 1000; ++i) {
        rows.push_back(
            N{"Cell",
              "Row " + std::to_string(i),
              Rect(0, 10 + (i % 70) * 11, 400, 10),
              {N{"StaticText", "t"}, N{"Image", "i"}, N{"Button", "b"}, N{"Other", std::nullopt}}});
    }
    ScreenState wide = IOSScreenParser::parse({app({window(rows)})}, screen);
    EXPECT_EQ(wide.elements.size(), 1000u);

    AXNode deepest = N{"Button", "bottom", Rect(5, 5, 10, 10)};
    // Wraps the button in 499 unlabelled nodes, which add nothing to the list, so only the button
    // must come out.
    for (int i = 0; i < 499; ++i)
        deepest = N{"Other", std::nullopt, Rect(0, 0, 400, 800), {deepest}};
    ScreenState deep = IOSScreenParser::parse({app({deepest})}, screen);
    EXPECT_EQ(labels(deep), (V{"Button:bottom"}));
}

}  // namespace
}  // namespace clipmoor
