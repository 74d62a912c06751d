// Reading describe-ui answers into nodes: the lenient rules, and the depth cap.

#include <gtest/gtest.h>

#include "SimDriver/AXNode.h"

namespace clipmoor {
namespace {

// Wraps one JSON text as the AXValue of a single node and returns the value read from it. A
// snapshot that cannot be read also ends as nullopt, the same as an absent value, so only the
// expectation, which prints the JSON, tells the two apart.
std::optional<std::string> valueOf(const std::string& json) {
    auto nodes = AXNode::readSnapshot("[{\"AXValue\": " + json + "}]");
    EXPECT_TRUE(nodes.has_value()) << json;
    return nodes ? (*nodes)[0].value : std::nullopt;
}

// Booleans become 1 and 0, whole numbers lose their fraction, and empty strings, arrays, objects
// and null all give no text. The last row shows that numbers pass through a double:
// 18446744073709551615 is 2^64 - 1, which a double cannot hold, so the text is that of the nearest
// one, 2^64.
TEST(AXNodeValue, EveryJSONKindHasItsText) {
    struct Case {
        const char* json;
        std::optional<std::string> text;
    } cases[] = {{"true", "1"},
                 {"false", "0"},
                 {"7", "7"},
                 {"7.25", "7.25"},
                 {"7.0", "7"},
                 {"-3", "-3"},
                 {"0.5", "0.5"},
                 {"1e300", "1e+300"},
                 {"\"\"", std::nullopt},
                 {"[1]", std::nullopt},
                 {"{\"a\": [1]}", std::nullopt},
                 {"null", std::nullopt},
                 {"\"on\"", "on"},
                 {"18446744073709551615", "18446744073709551616"}};
    for (const Case& c : cases)
        EXPECT_EQ(valueOf(c.json), c.text) << c.json;
    EXPECT_EQ(AXNode::valueText(JSONValue(true)), "1");
    EXPECT_EQ(AXNode::valueText(JSONValue(3.0)), "3");
    EXPECT_EQ(AXNode::valueText(JSONValue(0.1)), "0.1");
    EXPECT_EQ(AXNode::valueText(JSONValue(JSONValue::Array{})), std::nullopt);
}

TEST(AXNodeRead, FieldsKeysAndDefaults) {
    // The first node mixes absent, empty, null and wrongly typed fields, none of which may make
    // the snapshot unreadable. The unknown key custom is skipped, however deep its value.
    auto nodes = AXNode::readSnapshot(R"([{"type": "Button", "AXLabel": "", "AXUniqueId": "go", "subrole": "",
        "enabled": "yes", "frame": {"x": 1, "y": null, "width": 3}, "custom": {"deep": [1, {"x": 2}]},
        "children": null}, {"enabled": false, "subrole": 5, "frame": null}])");
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 2u);
    const AXNode& a = (*nodes)[0];
    EXPECT_EQ(a.type, "Button");
    EXPECT_EQ(a.label, std::nullopt);  // empty counts as absent
    EXPECT_EQ(a.identifier, "go");
    EXPECT_EQ(a.subrole, "");  // an empty subrole stays
    EXPECT_TRUE(a.enabled);    // unreadable gives true
    // A null y and a missing height both count as 0, so a partly filled frame is still a frame.
    EXPECT_EQ(a.frame, Rect(1, 0, 3, 0));
    EXPECT_TRUE(a.children.empty());
    EXPECT_FALSE((*nodes)[1].enabled);
    // A number as subrole reads as absent, whereas a number as type makes the node itself
    // unreadable, as the tests below show.
    EXPECT_EQ((*nodes)[1].subrole, std::nullopt);
}

// Each of the five children has an unreadable child list for another reason: a frame that is a
// string, a numeric type, a string coordinate, an object in place of the array, and a bare number
// among nodes. The damage stops one level up, so the root keeps all five.
TEST(AXNodeRead, ABadChildEmptiesItsParentsListOnly) {
    auto nodes = AXNode::readSnapshot(R"([{"type": "Application", "children": [
        {"type": "Window", "AXLabel": "w", "children": [{"type": "Button", "frame": "0 0 10 10"}, {"type": "Cell"}]},
        {"type": "Other", "AXLabel": "kept", "children": [{"type": 5}]},
        {"type": "Cell", "children": [{"type": "StaticText", "frame": {"x": "1"}}]},
        {"type": "Cell", "children": {"type": "StaticText"}},
        {"type": "Link", "children": [{"type": "Text"}, 3]}]}])");
    ASSERT_TRUE(nodes);
    const auto& children = (*nodes)[0].children;
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[0].label, "w");
    // Readable siblings go with the bad one: the Cell beside the broken Button and the Text beside
    // the 3 are dropped too.
    for (const AXNode& child : children)
        EXPECT_TRUE(child.children.empty());
    EXPECT_EQ(children[1].label, "kept");
}

// A bad node at the top level has no parent whose list could absorb it, so the whole answer gives
// nullopt, as do broken JSON, empty input and text after the array.
TEST(AXNodeRead, UnreadableSnapshots) {
    for (const char* text :
         {R"([{"type": 3}])", R"({"type": "Application"})", R"([{"AXLabel": ["x"]}])", "[1]",
          R"([{"frame": [0, 0, 1, 1]}])", "[{]", "", "[] []", R"([{"AXUniqueId": {}}])"}) {
        EXPECT_FALSE(AXNode::readSnapshot(text).has_value()) << text;
    }
    // An empty array is a readable snapshot without nodes, not a failure.
    EXPECT_TRUE(AXNode::readSnapshot("[]")->empty());
}

// Nests depth nodes of type Other around one Button, so the result holds depth + 1 nodes: chain(2)
// gives three.
std::string chain(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"type": "Other", "AXLabel": "n", "children": [)";
    text += R"({"type": "Button", "AXLabel": "deepest"})";
    for (std::size_t i = 0; i < depth; ++i)
        text += "]}";
    return "[" + text + "]";
}

TEST(AXNodeRead, DeepChainsAreReadUpToTheCap) {
    auto deep = AXNode::readSnapshot(chain(500));
    ASSERT_TRUE(deep);
    auto all = (*deep)[0].flattened();
    // The 500 wrappers and the Button make 501, and pre-order puts the deepest node last.
    ASSERT_EQ(all.size(), 501u);
    EXPECT_EQ(all.back()->label, "deepest");

    // Beyond the cap the deepest readable node keeps no children; everything above stays.
    auto capped = AXNode::readSnapshot(chain(AXNode::maxDepth + 50));
    ASSERT_TRUE(capped);
    EXPECT_EQ((*capped)[0].flattened().size(), AXNode::maxDepth);
}

TEST(AXNodeFlattened, PreOrder) {
    AXNode tree;
    tree.label = "a";
    AXNode b;
    b.label = "b";
    AXNode c;
    c.label = "c";
    // push_back copies, so c must go into b before b goes into the tree; a child added to b later
    // would not reach the tree's copy.
    b.children.push_back(c);
    tree.children.push_back(b);
    AXNode d;
    d.label = "d";
    tree.children.push_back(d);
    std::string order;
    for (const AXNode* node : tree.flattened())
        order += *node->label;
    EXPECT_EQ(order, "abcd");
}

}  // namespace
}  // namespace clipmoor
