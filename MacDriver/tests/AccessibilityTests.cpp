/*
 * Tests how accessibility trees become the screen an agent sees: bus roles and names turned into
 * the driver's words, the choice of window and covering dialog, and the handles that lead from a
 * listed element back to its live one. Most tests build a tree of FakeAccessible nodes, change its
 * facts_ in place and read it again, so the order of the steps within a test matters. Frames go in
 * as screen or window-relative coordinates and are expected back relative to the window.
 */
#include <gtest/gtest.h>

#include "DemoCore/errors/ToolError.h"
#include "FakeAccessible.h"
#include "MacDriver/AccessibilityRoles.h"
#include "MacDriver/MacElementHandles.h"
#include "MacDriver/MacScreenParser.h"

namespace clipmoor {
namespace {

using testing::FakeAccessible;

TEST(Accessibility, TrimmedNonEmptyTrimsSpacesAndTabsOnly) {
    EXPECT_EQ(trimmedNonEmpty(" \tWi-Fi\t "), "Wi-Fi");
    EXPECT_EQ(trimmedNonEmpty("   "), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(""), std::nullopt);
    // Newlines count as content: the trailing space survives too, because the newline before it is
    // not what ends the trim but the space after it would be, were it last.
    EXPECT_EQ(trimmedNonEmpty("\nDone \n"), "\nDone \n");
}

TEST(Accessibility, TheWindowIsTheActiveTopLevelElseTheLargestAndDialogsOnlyWhenAlone) {
    auto app = FakeAccessible::make("AXApplication");
    auto small = app->add(FakeAccessible::make("AXWindow", "Small", Rect(0, 0, 100, 100)));
    auto large = app->add(FakeAccessible::make("AXWindow", "Large", Rect(0, 0, 400, 300)));
    auto hidden = app->add(FakeAccessible::make("AXWindow", "Hidden", Rect(0, 0, 900, 900)));
    hidden->facts_.visible = false;
    auto dialog = app->add(FakeAccessible::make("AXWindow", "Ask", Rect(0, 0, 200, 100)));
    dialog->facts_.modal = true;
    dialog->facts_.active = true;
    const AXApp axApp(42, app->element());

    // Added after axApp was built and still found below, so the app's children must be read at the
    // time of the call, not at construction.
    auto palette = app->add(FakeAccessible::make("AXWindow", "Find", Rect(0, 0, 500, 500)));
    palette->facts_.subrole = "AXDialog";
    palette->facts_.active = true;
    // The palette is active and larger (250000 against 120000), yet its dialog subrole rules it
    // out, as modality does for "Ask" and invisibility for "Hidden". No ordinary window is active,
    // so the area decides between Large and Small.
    EXPECT_TRUE(axApp.window()->sameAs(large->element()));
    // Being active outranks size: Small has 10000 square units and now wins over Large with
    // 120000.
    small->facts_.active = true;
    EXPECT_TRUE(axApp.window()->sameAs(small->element()));
    EXPECT_TRUE(axApp.modalOver(small->element())->sameAs(dialog->element()));
    // Fault: Qt does not tell its accessibility that the dialog it runs is modal, and its dialog was
    // listed nowhere. The dialog with the title of the desktop's modal window covers the window; a
    // dialog beside it does not.
    dialog->facts_.visible = false;
    // With "Ask" hidden, the palette's dialog subrole alone does not make it cover the window; it
    // takes the title of the desktop's modal window, as the "Find" case shows. A title that
    // matches no top-level gives nothing.
    EXPECT_FALSE(axApp.modalOver(small->element()));
    EXPECT_FALSE(axApp.modalOver(small->element(), ShownDialog{"Preferences", {}}));
    const auto covering = axApp.modalOver(small->element(), ShownDialog{"Find", {}});
    ASSERT_TRUE(covering);
    EXPECT_TRUE(covering->sameAs(palette->element()));
    // The title is that of the window being asked about, and a window cannot cover itself.
    EXPECT_FALSE(axApp.modalOver(small->element(), ShownDialog{"Small", {}}));
    dialog->facts_.visible = true;

    small->facts_.visible = false;
    large->facts_.visible = false;
    palette->facts_.visible = false;
    // With the ordinary windows and the palette hidden, the modal dialog is the only candidate
    // left, so it becomes the window and nothing is reported over it.
    EXPECT_TRUE(axApp.window()->sameAs(dialog->element()));
    EXPECT_FALSE(axApp.modalOver(dialog->element()));

    // Two kinds of nothing: an application that answers but has no windows, and an element that is
    // null. Neither may throw.
    EXPECT_FALSE(AXApp(42, FakeAccessible::make("AXApplication")->element()).window());
    EXPECT_FALSE(AXApp(42, AXElement()).window());
}

TEST(Accessibility, AnEmptyElementAnswersNothing) {
    const AXElement none;
    EXPECT_FALSE(none.facts(true));
    EXPECT_TRUE(none.children().empty());
    EXPECT_FALSE(none.frame());
    EXPECT_FALSE(none.press());
    EXPECT_FALSE(none.setValue("x"));
    EXPECT_FALSE(none.focus());
    // A position without a size still gives a frame, with zero width and height, rather than no
    // frame.
    EXPECT_EQ(AXElement::frame(Point{3, 4}, std::nullopt), Rect(3, 4, 0, 0));
}

TEST(AccessibilityRoles, BusRolesReadAsTheDriversWords) {
    struct Case {
        const char* bus;
        bool multiLine;
        bool editable;
        AXRoleWords words;
    };
    // The same bus role can map differently by state: "text" splits on multiLine and "combo box"
    // on editable. A role with no word of its own is built from its parts, as "tear off menu item"
    // becomes AXTearOffMenuItem, and an empty role reads as AXUnknown.
    const std::vector<Case> cases = {
        {"push button", false, false, {"AXButton", std::nullopt}},
        {"label", false, false, {"AXStaticText", std::nullopt}},
        {"text", false, true, {"AXTextField", std::nullopt}},
        {"text", true, true, {"AXTextArea", std::nullopt}},
        {"password text", false, true, {"AXSecureTextField", std::nullopt}},
        {"check box", false, false, {"AXCheckBox", std::nullopt}},
        {"toggle button", false, false, {"AXCheckBox", "AXToggle"}},
        {"list item", false, false, {"AXCell", std::nullopt}},
        {"slider", false, false, {"AXSlider", std::nullopt}},
        {"dialog", false, false, {"AXWindow", "AXDialog"}},
        {"frame", false, false, {"AXWindow", std::nullopt}},
        {"menu", false, false, {"AXMenu", std::nullopt}},
        {"popup menu", false, false, {"AXMenu", std::nullopt}},
        {"menu bar", false, false, {"AXMenuBar", std::nullopt}},
        {"scroll bar", false, false, {"AXScrollBar", std::nullopt}},
        {"combo box", false, false, {"AXPopUpButton", std::nullopt}},
        {"combo box", false, true, {"AXComboBox", std::nullopt}},
        {"page tab", false, false, {"AXRadioButton", "AXTab"}},
        {"tear off menu item", false, false, {"AXTearOffMenuItem", std::nullopt}},
        {"", false, false, {"AXUnknown", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus);
        EXPECT_EQ(axRoleWords(c.bus, c.multiLine, c.editable), c.words);
    }
    // The driver's role decides which part of the element its value is read from; a button has
    // none.
    EXPECT_EQ(axValueSource("AXCheckBox"), AXValueSource::checked);
    EXPECT_EQ(axValueSource("AXSlider"), AXValueSource::number);
    EXPECT_EQ(axValueSource("AXTextArea"), AXValueSource::text);
    EXPECT_EQ(axValueSource("AXButton"), AXValueSource::none);
}

// Fault: GTK 4's buttons were listed as "Save Save" and "Save _As… Save As…", and a tap on "Save"
// found nothing. Only GTK 4's names are read so, and only a true repeat is cut.
TEST(AccessibilityRoles, AGtk4ButtonNamedByItsLabelTwiceIsNamedOnce) {
    struct Case {
        const char* name;
        bool gtk4;
        const char* title;
    };
    // Underscores mark mnemonics, so "Save _As…" and "Save As…" count as the same half. "Save As
    // Save" only begins and ends alike and stays whole. The single space has two empty halves
    // around it and must not be cut to an empty title.
    const std::vector<Case> cases = {
        {"Save Save", true, "Save"},
        {"Save _As… Save As…", true, "Save As…"},
        {"_Cancel Cancel", true, "Cancel"},
        {"Save Save", false, "Save Save"},
        {"New tab (Ctrl+T)", true, "New tab (Ctrl+T)"},
        {"Save As Save", true, "Save As Save"},
        {" ", true, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BusElement element;
        element.role = "push button";
        element.name = c.name;
        EXPECT_EQ(axFacts(element, BusToolkit{c.gtk4}).title, c.title);
    }
}

// Fault: any "activate" counted as the element's press, so a tap on a GTK entry pressed Return in
// it (answering its dialog) and a tap on a row opened what it shows instead of selecting it.
TEST(AccessibilityRoles, TheClickActionIsNeverATextInputsOrARowsActivate) {
    struct Case {
        const char* bus;
        bool editable;
        std::vector<std::string> actions;
        std::optional<std::size_t> click;
    };
    // The expected number is an index into the actions list, so {"SetFocus", "Toggle"} gives 1.
    // Names match without regard to case, as "Press" and "Toggle" show. "activate" is accepted for
    // a link but refused for text inputs and rows, and an editable combo box refuses even "press".
    const std::vector<Case> cases = {
        {"push button", false, {"click"}, 0},
        {"push button", false, {"Press", "SetFocus"}, 0},
        {"check box", false, {"SetFocus", "Toggle"}, 1},
        {"combo box", false, {"ShowMenu", "Press"}, 1},
        {"link", false, {"activate"}, 0},
        {"menu item", false, {"click"}, 0},
        {"image", false, {}, std::nullopt},
        // GTK's entries and spin buttons: "activate" is Return in the field.
        {"text", true, {"activate"}, std::nullopt},
        {"text", false, {"activate"}, std::nullopt},
        {"password text", true, {"activate", "peek"}, std::nullopt},
        {"spin button", true, {"activate"}, std::nullopt},
        {"combo box", true, {"press"}, std::nullopt},
        // Rows and cells: "activate" opens, a click selects; a check cell still toggles.
        {"table cell", false, {"expand or contract", "edit", "activate"}, std::nullopt},
        {"tree item", false, {"activate"}, std::nullopt},
        {"list item", false, {"activate"}, std::nullopt},
        {"table cell", false, {"toggle", "activate"}, 0},
        {"table row", false, {"activate"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bus) + (c.editable ? " editable" : ""));
        BusStates states;
        states.editable = c.editable;
        EXPECT_EQ(clickAction(c.bus, states, c.actions), c.click);
    }
}

// window > [group > [button > [text]], silent]
struct Tree {
    // Members are initialised in the order they are declared, and each node is added to one
    // declared before it, so reordering them would use a parent that does not exist yet. Frames
    // are in screen coordinates, with the window at (100, 100).
    std::shared_ptr<FakeAccessible> app = FakeAccessible::make("AXApplication");
    std::shared_ptr<FakeAccessible> window =
        app->add(FakeAccessible::make("AXWindow", "Main", Rect(100, 100, 400, 300)));
    std::shared_ptr<FakeAccessible> group =
        window->add(FakeAccessible::make("AXGroup", {}, Rect(100, 100, 400, 300)));
    std::shared_ptr<FakeAccessible> button =
        group->add(FakeAccessible::make("AXButton", "Add", Rect(110, 110, 80, 20)));
    std::shared_ptr<FakeAccessible> text =
        button->add(FakeAccessible::make("AXStaticText", "Add", Rect(110, 110, 80, 20)));
    std::shared_ptr<FakeAccessible> silent =
        window->add(FakeAccessible::make("AXButton", "Gone", Rect(110, 140, 80, 20)));
};

TEST(MacNode, ReadsInPreOrderToTheDepthAndKeepsEveryElementItRead) {
    Tree tree;
    // The node stays in the tree but no longer answers, which stands for an element that fails
    // while the screen is being read.
    tree.silent->answers = false;
    std::vector<AXElement> handles;
    const auto node = MacNode::read(tree.window->element(), 2, handles);

    // Depth 2 counts from the window at 0: group and silent lie at 1, button at 2, text at 3.
    // Pre-order puts the button at index 2, ahead of silent at 3, although silent is nearer the
    // root.
    ASSERT_EQ(handles.size(), 4u);  // window, group, button, silent: the text lies below the depth
    EXPECT_TRUE(handles[2].sameAs(tree.button->element()));
    EXPECT_TRUE(handles[3].sameAs(tree.silent->element()));
    ASSERT_EQ(node.children.size(), 2u);
    EXPECT_EQ(node.children[0].children[0].handle, 2);
    EXPECT_TRUE(node.children[0].children[0].children.empty());
    // A failed read still takes a node and a handle; skipping it would shift the index of whatever
    // came after it.
    const MacNode& failed = node.children[1];
    EXPECT_EQ(failed.role, "AXUnknown");
    EXPECT_EQ(failed.frame, Rect());
    EXPECT_EQ(failed.handle, 3);
    EXPECT_EQ(MacScreenParser::parse(node).elements.size(), 1u);  // the button; the failed one says nothing
}

TEST(MacElementHandles, HandlesOfAnOlderScreenAreRefused) {
    Tree tree;
    const AXApp app(7, tree.app->element());
    MacElementHandles handles;
    // Before any snapshot there is no screen for a handle to belong to, so even 0 is refused.
    EXPECT_THROW(handles.lookup(0), ToolError);

    const auto first = handles.snapshot(app, tree.window->element(), 40);
    // Only the two buttons are listed; the group and the text inside "Add" get no entry of their
    // own.
    ASSERT_EQ(first.elements.size(), 2u);
    const auto addHandle = first.elements[0].handle;
    EXPECT_TRUE(handles.lookup(addHandle).sameAs(tree.button->element()));

    const auto second = handles.snapshot(app, tree.window->element(), 40);
    // The element is the same but its handle is new, so a caller holding the first screen's handle
    // is told to observe again instead of acting on a screen that may have changed.
    EXPECT_NE(second.elements[0].handle, addHandle);
    EXPECT_TRUE(handles.lookup(second.elements[0].handle).sameAs(tree.button->element()));
    // Covers a handle from the replaced screen, a negative number, an index of 99 that the small
    // tree cannot reach, and a bare small number that no snapshot gave out.
    for (const auto stale :
         {addHandle, std::int64_t{-1}, MacElementHandles::handle(2, 99), std::int64_t{3}}) {
        try {
            handles.lookup(stale);
            // Reached only if lookup did not throw. ADD_FAILURE records the miss and lets the loop
            // go on to the remaining handles.
            ADD_FAILURE() << "handle " << stale << " was accepted";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "element_not_found");
            EXPECT_EQ(error.hint, "The element is gone; observe the screen again.");
        }
    }
}

TEST(MacElementHandles, AModalDialogOfTheAppCoversTheWindow) {
    Tree tree;
    auto dialog = tree.app->add(FakeAccessible::make("AXWindow", "Delete?", Rect(150, 150, 200, 100)));
    dialog->facts_.subrole = "AXDialog";
    dialog->facts_.modal = true;
    auto ok = dialog->add(FakeAccessible::make("AXButton", "OK", Rect(160, 200, 60, 20)));
    MacElementHandles handles;
    const auto screen = handles.snapshot(AXApp(7, tree.app->element()), tree.window->element(), 40);

    // The title and size remain the window's while the alert and the elements come from the
    // dialog: the window's own two buttons are not listed, since the dialog blocks them.
    EXPECT_EQ(screen.title, "Main");
    EXPECT_EQ(screen.alert, "Delete?");
    EXPECT_EQ(screen.size, (Size{400, 300}));
    ASSERT_EQ(screen.elements.size(), 2u);
    EXPECT_EQ(screen.elements[0].role, "Sheet");
    EXPECT_EQ(screen.elements[1].label, "OK");
    // The button's (160, 200) less the window's origin (100, 100) gives (60, 100); the origin is
    // the window's, not the dialog's.
    EXPECT_EQ(screen.elements[1].frame, Rect(60, 100, 60, 20));
    EXPECT_TRUE(handles.lookup(screen.elements[1].handle).sameAs(ok->element()));
}

// Fault: GTK 4's file chooser (a "filler" titled "Save As", its positions its own window's) was
// taken for the app's window, or left out with the window's elements listed under it.
TEST(MacElementHandles, ADesktopDialogIsFoundByItsTitleAndPlacedByItsOwnWindow) {
    Tree tree;
    // Window-relative positions start at the window's own corner, so the place on screen has to
    // come from the desktop's frame passed to snapshot.
    tree.window->facts_.windowRelative = true;
    tree.window->facts_.position = Point{0, 0};
    auto dialog = tree.app->add(FakeAccessible::make("AXGroup", "Save As", Rect(0, 0, 600, 250)));
    dialog->facts_.windowRelative = true;
    auto save = dialog->add(FakeAccessible::make("AXButton", "Save", Rect(500, 170, 60, 20)));
    save->facts_.windowRelative = true;
    const AXApp app(7, tree.app->element());
    // The dialog is the larger top-level: only the desktop tells which one is the window.
    const ShownDialog shown{"Save As", Rect(60, 150, 600, 250)};
    // Without the desktop's word the larger top-level wins: 600 by 250 is 150000, against 120000
    // for the real window.
    EXPECT_TRUE(app.window()->sameAs(dialog->element()));
    const auto window = app.window(shown);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->sameAs(tree.window->element()));

    MacElementHandles handles;
    const auto screen = handles.snapshot(app, *window, 40, Rect(40, 100, 400, 300), shown);
    EXPECT_EQ(screen.title, "Main");
    // The suggested size takes the larger of each side: width 600 from the dialog, height 300 from
    // the window.
    EXPECT_EQ(screen.alert,
              "Save As; the dialog (600\u00d7250) is larger than the filmed window (400\u00d7300), "
              "so part of it is not filmed: window_size [600, 300] would hold it");
    ASSERT_EQ(screen.elements.size(), 2u);
    // The dialog's screen origin (60, 150) less the window's (40, 100) gives (20, 50). The save
    // button adds its own (500, 170) to that and lands at (520, 220).
    EXPECT_EQ(screen.elements[0].frame, Rect(20, 50, 600, 250));
    EXPECT_EQ(screen.elements[1].label, "Save");
    EXPECT_EQ(screen.elements[1].frame, Rect(520, 220, 60, 20));
    EXPECT_TRUE(handles.lookup(screen.elements[1].handle).sameAs(save->element()));
    // The live frame plus the offset is where it shows on screen, and the window's own elements keep theirs.
    EXPECT_EQ(handles.screenOffset(screen.elements[1].handle), (Point{60, 150}));

    // Without a shown dialog the same tree lists the window's own elements, and the offset is the
    // window's origin on screen.
    const auto plain = handles.snapshot(app, *window, 40, Rect(40, 100, 400, 300));
    EXPECT_EQ(plain.alert, std::nullopt);
    ASSERT_FALSE(plain.elements.empty());
    EXPECT_EQ(plain.elements[0].label, "Add");
    EXPECT_EQ(handles.screenOffset(plain.elements[0].handle), (Point{40, 100}));
}

TEST(MacElementHandles, ADialogTheAppDoesNotListHidesTheWindowAndSaysSo) {
    Tree tree;
    const AXApp app(7, tree.app->element());
    MacElementHandles handles;
    const auto screen = handles.snapshot(app, tree.window->element(), 40, Rect(100, 100, 400, 300),
                                         ShownDialog{"Open", Rect(150, 150, 200, 100)});
    EXPECT_EQ(screen.alert, "Open; its elements cannot be read yet, observe again in a moment");
    // A lone sheet stands in for the dialog, placed from the desktop's frame: (150, 150) less
    // (100, 100) is (50, 50). The window's buttons are left out, as they are covered.
    ASSERT_EQ(screen.elements.size(), 1u);
    EXPECT_EQ(screen.elements[0].role, "Sheet");
    EXPECT_EQ(screen.elements[0].frame, Rect(50, 50, 200, 100));
    // The sheet's handle is valid, so lookup does not throw, but it leads to a null element
    // because the app offers none. Callers must allow for that.
    EXPECT_TRUE(handles.lookup(screen.elements[0].handle).isNull());

    // The window itself titled so (an app that shows only its dialog) is no dialog over it.
    const auto alone = handles.snapshot(app, tree.window->element(), 40, Rect(100, 100, 400, 300),
                                        ShownDialog{"Main", Rect(100, 100, 400, 300)});
    EXPECT_EQ(alone.alert, std::nullopt);
    EXPECT_EQ(alone.elements.size(), 2u);
}

// Fault: GTK 4's popover menu (held by the button that opened it, placed from that button's origin
// though it shows in a popup window of its own) was not listed, nor where it shows.
TEST(MacElementHandles, AGtk4PopoverIsListedWhereItsPopupShows) {
    auto app = FakeAccessible::make("AXApplication");
    auto window = app->add(FakeAccessible::make("AXWindow", "Editor", Rect(0, 0, 800, 600)));
    auto button = window->add(FakeAccessible::make("AXButton", "Menu", Rect(500, 10, 30, 30)));
    auto menu = button->add(FakeAccessible::make("AXMenu", {}, Rect(500, 10, 200, 300)));
    auto item = menu->add(FakeAccessible::make("AXMenuItem", "Save As\u2026", Rect(520, 60, 160, 30)));
    for (const auto& gtk4 : {window, button, menu, item})
        gtk4->facts_.windowRelative = true;
    MacElementHandles handles;
    // Two popup frames are given, and only the second has the menu's size of 200 by 300, so the
    // menu is placed by that one.
    const auto screen =
        handles.snapshot(AXApp(7, app->element()), window->element(), 40, Rect(100, 100, 800, 600),
                         std::nullopt, {Rect(10, 10, 50, 50), Rect(700, 400, 200, 300)});
    ASSERT_EQ(screen.elements.size(), 2u);
    EXPECT_EQ(screen.elements[0].label, "Menu");
    EXPECT_EQ(screen.elements[0].frame, Rect(500, 10, 30, 30));
    EXPECT_EQ(screen.elements[1].role, "MenuItem");
    EXPECT_EQ(screen.elements[1].label, "Save As\u2026");
    // The item lies (20, 50) inside the menu, since (520, 60) less (500, 10). From the popup at
    // (700, 400) that is (720, 450) on screen, or (620, 350) within the window at (100, 100).
    EXPECT_EQ(screen.elements[1].frame, Rect(620, 350, 160, 30));
    // The offset is the popup's origin less the menu's reported one: 700 - 500 = 200 and 400 - 10
    // = 390. The button that holds the menu keeps the window's offset, so offsets can differ
    // within one screen.
    EXPECT_EQ(handles.screenOffset(screen.elements[1].handle), (Point{200, 390}));
    EXPECT_EQ(handles.screenOffset(screen.elements[0].handle), (Point{100, 100}));
}

}  // namespace
}  // namespace clipmoor
