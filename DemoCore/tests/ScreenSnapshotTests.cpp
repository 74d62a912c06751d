#include <gtest/gtest.h>

#include "DemoCore/documents/ScreenSnapshot.h"
#include "DemoCore/json/StableHash.h"

namespace clipmoor {
namespace {

UIElement element(std::string role, std::optional<std::string> label, std::optional<std::string> identifier,
                  std::optional<std::string> value, Rect frame) {
    return UIElement{std::move(role), std::move(label), std::move(identifier), std::move(value), frame};
}

ScreenState groceries() {
    ScreenState screen;
    screen.title = "Groceries";
    screen.elements = {element("Button", "Add", "add", std::nullopt, Rect{10.4, 20.5, 44, 30.49})};
    return screen;
}

// A known screen and its digests: catches a wrong separator, rounding or field order in either digest text.
TEST(ScreenSnapshot, DigestsOfAKnownScreen) {
    ScreenState screen = groceries();
    EXPECT_EQ(screen.digest(), StableHash::hex("Groceries||false|Button:Add:add::10,21,44,30"));
    EXPECT_EQ(screen.digest(), "53b4488d782e952a");
    EXPECT_EQ(screen.structureDigest(), "490ba972cb02d750");
}

TEST(ScreenSnapshot, DigestTextsOfEmptyScreens) {
    ScreenState screen;
    screen.title = "T";
    screen.alert = "A";
    EXPECT_EQ(screen.digest(), StableHash::hex("T|A|false"));
    EXPECT_EQ(screen.structureDigest(), StableHash::hex("T|"));
    ScreenState bare;
    bare.keyboard = true;
    EXPECT_EQ(bare.digest(), StableHash::hex("||true"));
}

// Catches fields leaking into the digest that must not, and values or frames that must but do not.
TEST(ScreenSnapshot, WhatChangesWhichDigest) {
    ScreenState base = groceries();
    ScreenState quiet = base;
    quiet.modal = true;
    quiet.animating = true;
    quiet.size = Size{390, 844};
    quiet.elements[0].enabled = false;
    quiet.elements[0].focused = true;
    quiet.elements[0].activationPoint = Point{1, 1};
    quiet.elements[0].handle = 99;
    quiet.elements[0].frame.x = 10.49;
    EXPECT_EQ(quiet.digest(), base.digest());

    ScreenState typed = base;
    typed.elements[0].value = "milk";
    EXPECT_NE(typed.digest(), base.digest());
    EXPECT_EQ(typed.structureDigest(), base.structureDigest());

    ScreenState moved = base;
    moved.elements[0].frame.y = 21.6;
    EXPECT_NE(moved.digest(), base.digest());
}

TEST(ScreenSnapshot, FrameCoordinatesRoundHalfAwayFromZero) {
    ScreenState screen;
    screen.elements = {element("R", std::nullopt, std::nullopt, std::nullopt, Rect{0.5, -0.5, -0.49, 2.5})};
    EXPECT_EQ(screen.digest(), StableHash::hex("||false|R::::1,-1,0,3"));
}

TEST(ScreenSnapshot, ElementJSONForm) {
    UIElement read = json::decodeText<UIElement>(R"({"role":"Button","frame":[1,2,3,4],"other":1})");
    EXPECT_EQ(read, element("Button", std::nullopt, std::nullopt, std::nullopt, Rect{1, 2, 3, 4}));
    EXPECT_TRUE(read.enabled);
    EXPECT_FALSE(read.focused);
    EXPECT_EQ(read.handle, -1);

    UIElement written = element("TextField", "Name", "name", "Bo", Rect{1.25, 0, 10, 10});
    written.handle = 7;
    EXPECT_EQ(
        json::encodeText(written),
        R"({"enabled":true,"focused":false,"frame":[1.3,0,10,10],"id":"name","label":"Name","role":"TextField","value":"Bo"})");
    written.activationPoint = Point{2.04, 3};
    EXPECT_EQ(json::encode(written).get("activation_point")->encode(), "[2,3]");
    EXPECT_THROW(json::decodeText<UIElement>(R"({"role":"Button"})"), JSONDecodingError);
}

TEST(ScreenSnapshot, TextInputRolesAndTapPoint) {
    EXPECT_TRUE(element("SecureTextField", {}, {}, {}, {}).isTextInput());
    EXPECT_FALSE(element("textfield", {}, {}, {}, {}).isTextInput());
    UIElement button = element("Button", {}, {}, {}, Rect{10, 20, 40, 10});
    EXPECT_EQ(button.tapPoint(), (Point{30, 25}));
    button.activationPoint = Point{11, 21};
    EXPECT_EQ(button.tapPoint(), (Point{11, 21}));
}

}  // namespace
}  // namespace clipmoor
