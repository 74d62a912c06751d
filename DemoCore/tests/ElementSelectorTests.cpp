/*
 * Checks which elements of a screen an ElementSelector picks, and how a selector is written to and
 * read from JSON and YAML. Each matching test builds a small vector of UIElement and compares the
 * zero-based positions that matches returns, in screen order. Matching first compares exactly;
 * when that takes nothing, a loose pass ignores case and accepts a part of the text for label and
 * value, while the id stays exact.
 */
#include <gtest/gtest.h>

#include "DemoCore/documents/ElementSelector.h"
#include "DemoCore/documents/FlowYAML.h"

namespace clipmoor {
namespace {

using Positions = std::vector<std::size_t>;

// Elements all get the same default Rect, so no expectation here can depend on geometry.
UIElement labelled(std::string role, std::optional<std::string> label,
                   std::optional<std::string> id = std::nullopt,
                   std::optional<std::string> value = std::nullopt) {
    return UIElement{std::move(role), std::move(label), std::move(id), std::move(value), Rect{}};
}

// Leaves the other criteria unset, so the label alone decides the match.
ElementSelector byLabel(std::string label) {
    ElementSelector selector;
    selector.label = std::move(label);
    return selector;
}

// Catches a loose pass that runs although an exact match exists, or that does not run when none does.
TEST(ElementSelector, ExactMatchHidesLooseMatches) {
    std::vector<UIElement> screen{labelled("Button", "Save"), labelled("Button", "Save changes")};
    EXPECT_EQ(byLabel("Save").matches(screen), (Positions{0}));
    // No label equals "save" exactly, so the loose pass runs: it takes "Save" by case and "Save
    // changes" because it contains the text.
    EXPECT_EQ(byLabel("save").matches(screen), (Positions{0, 1}));
    EXPECT_EQ(byLabel("Sav").matches(screen), (Positions{0, 1}));
    EXPECT_EQ(byLabel("Delete").matches(screen), Positions{});
    EXPECT_EQ(byLabel("x").matches({}), Positions{});
}

// Catches byte comparison where canonical equivalence is due, and locale-dependent lower-casing.
TEST(ElementSelector, CanonicallyEquivalentAndDifferentlyCasedTexts) {
    std::vector<UIElement> screen{labelled("Button", "Caf\u00e9"),
                                  labelled("Button", "STRASSE \u00c9T\u00c9")};
    EXPECT_EQ(byLabel("Cafe\u0301").matches(screen), (Positions{0}))
        << "decomposed equals precomposed, exactly";
    EXPECT_EQ(byLabel("CAFE\u0301").matches(screen), (Positions{0})) << "loose pass folds case and form";
    EXPECT_EQ(byLabel("e\u0301t\u00e9").matches(screen), (Positions{1}));
    ElementSelector value;
    value.value = "I\u0307stanbul";
    // Default lower-casing turns both spellings into i, U+0307 and "stanbul", so they meet in the
    // loose pass.
    std::vector<UIElement> field{labelled("TextField", std::nullopt, std::nullopt, "\u0130STANBUL")};
    EXPECT_EQ(value.matches(field), (Positions{0})) << "default lower-casing of U+0130, not the Turkish one";
}

TEST(ElementSelector, IdentifierAndRoleStayExact) {
    std::vector<UIElement> screen{labelled("Button", "Add item", "add"), labelled("Cell", "add", "row"),
                                  labelled("Button", "Other", std::nullopt)};
    ElementSelector id;
    id.id = "ad";
    EXPECT_EQ(id.matches(screen), Positions{}) << "an id never gets a loose pass";
    ElementSelector role;
    role.role = "button";
    EXPECT_EQ(role.matches(screen), (Positions{0, 2})) << "role compares case-insensitively";
    ElementSelector idAndLabel;
    idAndLabel.id = "add";
    idAndLabel.label = "item";
    EXPECT_EQ(idAndLabel.matches(screen), (Positions{0})) << "loose pass loosens only the label";
    // The id now picks the second element, whose label "add" does not contain "item".
    idAndLabel.id = "row";
    EXPECT_EQ(idAndLabel.matches(screen), Positions{});
}

TEST(ElementSelector, ElementsWithoutTheFieldAreNeverTaken) {
    std::vector<UIElement> screen{labelled("Button", std::nullopt), labelled("Button", "")};
    // An absent label is not an empty one: "" takes position 1 but not position 0.
    EXPECT_EQ(byLabel("").matches(screen), (Positions{1}));
    ElementSelector value;
    value.value = "x";
    EXPECT_EQ(value.matches(screen), Positions{});
}

TEST(ElementSelector, SelectorsWithoutCriteriaTakeEverything) {
    std::vector<UIElement> screen{labelled("A", "1"), labelled("B", std::nullopt)};
    ElementSelector nthOnly;
    nthOnly.nth = 1;
    EXPECT_EQ(nthOnly.matches(screen), (Positions{0, 1}));
    EXPECT_FALSE(nthOnly.hasCriteria());
    EXPECT_TRUE(nthOnly.isEmpty());
    // The values are nth 2, index 4 and screenId "s7". Index 4 lies beyond this screen of two, yet
    // matches still returns both positions, since it does not apply the index.
    ElementSelector indexed{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 2, 4, "s7"};
    EXPECT_EQ(indexed.matches(screen), (Positions{0, 1}));
    EXPECT_TRUE(indexed.hasCriteria());
    EXPECT_FALSE(indexed.isEmpty());
    // The index and its screenId are dropped together, while nth survives.
    ElementSelector stored = indexed.withoutScreenIndex();
    EXPECT_EQ(stored.nth, 2);
    EXPECT_FALSE(stored.index || stored.screenId);
    ElementSelector roleOnly;
    roleOnly.role = "Button";
    EXPECT_TRUE(roleOnly.hasCriteria());
    EXPECT_TRUE(roleOnly.isEmpty()) << "a role alone does not name an element for replay";
}

TEST(ElementSelector, DocumentForm) {
    ElementSelector roleOnly;
    roleOnly.role = "Button";
    // Unset fields leave no key behind, and "{}" decodes to a default selector.
    EXPECT_EQ(json::encodeText(roleOnly), R"({"role":"Button"})");
    EXPECT_EQ(yaml::emit(yaml::encode(roleOnly)), "role: Button\n");
    EXPECT_EQ(json::decodeText<ElementSelector>("{}"), ElementSelector{});
    ElementSelector full{"i", "l", "v", "r", 1, 2, "s"};
    EXPECT_EQ(json::decodeText<ElementSelector>(json::encodeText(full)), full);
    EXPECT_THROW(json::decodeText<ElementSelector>(R"({"nth":"one"})"), JSONDecodingError);
}

}  // namespace
}  // namespace clipmoor
