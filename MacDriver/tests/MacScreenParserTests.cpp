/*
 * Turns accessibility trees, written inline as JSON or loaded from recorded files, into screens
 * and compares the flattened element lists. The trees use screen coordinates, while the expected
 * lines use positions relative to the window's top left corner. The tests move from single listing
 * rules, through sheets and dialogs that take over the list, to whole recorded windows. A shared
 * helper prints an element as one line, so a mismatch in role, label, value, frame or handle shows
 * up as a plain text difference.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DemoCore/json/JSONCoding.h"
#include "MacDriver/MacScreenParser.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

// One line per element: role, label, value, window-relative frame and handle.
std::vector<std::string> lines(const ScreenState& screen) {
    std::vector<std::string> out;
    for (const auto& e : screen.elements) {
        // Four %g numbers take at most 13 characters each, so with three commas and the terminator
        // they fit easily in 96 bytes.
        char frame[96];
        // %g prints whole numbers without a decimal part, which lets the expected strings say 10
        // rather than 10.000000.
        std::snprintf(frame, sizeof frame, "%g,%g,%g,%g", e.frame.x, e.frame.y, e.frame.width,
                      e.frame.height);
        // A dash stands for an absent label or value; an empty string would print as nothing
        // between the bars, so the two cases stay distinguishable.
        out.push_back(e.role + "|" + e.label.value_or("-") + "|" + e.value.value_or("-") + "|" + frame +
                      "|#" + std::to_string(e.handle));
    }
    return out;
}

// Going through the JSON decoder means that fields left out of a test's text take the decoder's
// defaults, which keeps the trees short.
MacNode tree(std::string_view text) {
    return json::decodeText<MacNode>(text);
}

struct ParseCase {
    const char* name;
    const char* window;  // the window's children, as JSON
    std::vector<std::string> expected;
};

// Each row isolates one listing rule, and its name is the rule. Order matters in the comparison:
// elements are expected in the order the tree is walked, parents before children.
TEST(MacScreenParser, ListsWhatTheAgentCanReadAndTarget) {
    // With the window at (100, 200), a button at (110, 220) is listed at 10,20. A duplicate text
    // is dropped by adjacency, not by position: two "Hi" texts in a row give one line, but a check
    // box between them keeps both. An element starting at x 740 touches the window's right edge
    // (100 + 640) without overlapping it, so it is left out. A container with a frame of -1 is not
    // listed itself, yet its children are still visited.
    const std::vector<ParseCase> cases = {
        {"a button hides the text that repeats its title",
         R"([{"role":"AXButton","title":"Add","frame":[110,220,100,28],"handle":1,
              "children":[{"role":"AXStaticText","value":"Add","frame":[112,222,90,20],"handle":2}]}])",
         {"Button|Add|-|10,20,100,28|#1"}},
        {"a button with only a value does not hide an image child",
         R"([{"role":"AXButton","value":"on","frame":[100,200,40,40],"handle":1,
              "children":[{"role":"AXImage","detail":"Star","frame":[104,204,32,32],"handle":2}]}])",
         {"Button|-|on|0,0,40,40|#1", "Image|Star|-|4,4,32,32|#2"}},
        {"a button with nothing to say is left out but its image is listed",
         R"([{"role":"AXButton","frame":[100,200,40,40],"handle":1,
              "children":[{"role":"AXImage","detail":"Star","frame":[104,204,32,32],"handle":2}]}])",
         {"Image|Star|-|4,4,32,32|#2"}},
        {"a repeated text right after the same text is dropped",
         R"([{"role":"AXStaticText","value":"Hi","frame":[100,200,50,20],"handle":1},
             {"role":"AXStaticText","value":"Hi","frame":[100,230,50,20],"handle":2}])",
         {"StaticText|Hi|-|0,0,50,20|#1"}},
        {"the same texts apart are both listed",
         R"([{"role":"AXStaticText","value":"Hi","frame":[100,200,50,20],"handle":1},
             {"role":"AXCheckBox","title":"Agree","value":"0","frame":[100,220,50,20],"handle":2},
             {"role":"AXStaticText","value":"Hi","frame":[100,240,50,20],"handle":3}])",
         {"StaticText|Hi|-|0,0,50,20|#1", "CheckBox|Agree|0|0,20,50,20|#2", "StaticText|Hi|-|0,40,50,20|#3"}},
        {"a text by title, or by identifier alone",
         R"([{"role":"AXStaticText","title":"Count: 0","frame":[100,200,50,20],"handle":1},
             {"role":"AXStaticText","identifier":"status","frame":[100,220,50,20],"handle":2},
             {"role":"AXStaticText","frame":[100,240,50,20],"handle":3}])",
         {"StaticText|Count: 0|-|0,0,50,20|#1", "StaticText|-|-|0,20,50,20|#2"}},
        {"partly outside is kept unclipped, wholly outside or without size is not",
         R"([{"role":"AXButton","title":"Edge","frame":[580,200,100,20],"handle":1},
             {"role":"AXButton","title":"Away","frame":[740,200,100,20],"handle":2},
             {"role":"AXButton","title":"Flat","frame":[120,200,100,0],"handle":3},
             {"role":"AXButton","title":"Thin","frame":[120,200,0,10],"handle":4}])",
         {"Button|Edge|-|480,0,100,20|#1"}},
        {"scroll bars, grow areas and the window's own buttons are never listed",
         R"([{"role":"AXScrollBar","value":"0","frame":[700,200,12,400],"handle":3},
             {"role":"AXGrowArea","title":"grow","frame":[720,660,20,20],"handle":4},
             {"role":"AXButton","subrole":"AXCloseButton","title":"Close","frame":[104,204,12,12],"handle":5}])",
         {}},
        {"a window's menu bar lists its titles, an open menu its items, a closed one none",
         R"([{"role":"AXMenuBar","frame":[100,200,640,20],"handle":1,
              "children":[{"role":"AXMenu","title":"File","frame":[100,200,40,20],"handle":2,
                           "children":[{"role":"AXMenuItem","title":"New      ","frame":[100,220,90,20],"handle":3},
                                       {"role":"AXMenu","title":"Open Recent","frame":[100,240,90,20],"handle":4}]},
                          {"role":"AXMenuItem","title":"Edit","frame":[140,200,40,20],"handle":5,
                           "children":[{"role":"AXMenu","frame":[0,0,0,0],"showing":false,"handle":6,
                                        "children":[{"role":"AXMenuItem","title":"Undo","frame":[140,220,90,20],"handle":7}]}]}]}])",
         {"MenuBarItem|File|-|0,0,40,20|#2", "MenuItem|New|-|0,20,90,20|#3",
          "MenuItem|Open Recent|-|0,40,90,20|#4", "MenuBarItem|Edit|-|40,0,40,20|#5"}},
        {"text inputs are listed without label or value; tabs as tabs",
         R"([{"role":"AXTabGroup","frame":[100,220,640,400],"handle":1,
              "children":[{"role":"AXRadioButton","subrole":"AXTab","title":"Index","value":"1","frame":[100,220,60,20],"handle":2},
                          {"role":"AXTextArea","frame":[100,240,640,380],"handle":3},
                          {"role":"AXTextField","frame":[100,240,100,20],"handle":4},
                          {"role":"AXGroup","frame":[100,240,100,20],"handle":5}]}])",
         {"Tab|Index|1|0,20,60,20|#2", "TextArea|-|-|0,40,640,380|#3", "TextField|-|-|0,40,100,20|#4"}},
        {"inside a container of unknown extents, elements keep their own frames",
         R"([{"role":"AXRadioButton","subrole":"AXTab","frame":[-1,-1,-1,-1],"handle":1,
              "children":[{"role":"AXScrollArea","frame":[100,250,640,430],"handle":2,
                           "children":[{"role":"AXTextArea","value":"Hello","frame":[101,251,638,428],"handle":3}]}]}])",
         {"TextArea|-|Hello|1,51,638,428|#3"}},
        {"a dialog deeper than the window's children does not cover it",
         R"([{"role":"AXGroup","frame":[100,200,640,480],"handle":1,
              "children":[{"role":"AXWindow","subrole":"AXDialog","title":"Deep","frame":[150,250,100,100],"handle":2,
                           "children":[{"role":"AXButton","title":"OK","frame":[160,260,40,20],"handle":3}]}]},
             {"role":"AXTextField","title":"Name","value":"Ann","frame":[100,300,160,28],"handle":4}])",
         {"Button|OK|-|60,60,40,20|#3", "TextField|Name|Ann|0,100,160,28|#4"}},
        {"elements the app does not show are left out with their subtree",
         R"([{"role":"AXCell","title":"Row 17","showing":false,"frame":[100,200,100,14],"handle":1},
             {"role":"AXGroup","showing":false,"frame":[100,220,100,40],"handle":2,
              "children":[{"role":"AXButton","title":"Hidden","frame":[100,220,50,20],"handle":3}]}])",
         {}},
        {"roles keep their words when they have no prefix",
         R"([{"role":"Custom","title":"Odd","frame":[100,200,10,10],"handle":1}])",
         {"Custom|Odd|-|0,0,10,10|#1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case supplies just the children array, so the wrapper adds the window and the
        // closing brace. The window's own handle 0 appears in none of the expected lists, since
        // the window is not an element of itself.
        const auto window = tree(std::string(R"({"role":"AXWindow","title":"Main","frame":[100,200,640,480],
                                                 "handle":0,"children":)") +
                                 c.window + "}");
        const auto screen = MacScreenParser::parse(window);
        EXPECT_EQ(lines(screen), c.expected);
        EXPECT_EQ(screen.title, "Main");
        // No row may raise an alert, including the one whose dialog sits inside a group: a dialog
        // takes over when it is a direct child of the window.
        EXPECT_FALSE(screen.alert);
        EXPECT_EQ(screen.size, (Size{640, 480}));
    }
}

// The button named Behind is in each tree and in none of the expected lists, which is what shows
// that the covering child has replaced the window's content.
TEST(MacScreenParser, ACoveringSheetReplacesTheWindowsContent) {
    struct Case {
        const char* sheet;
        std::optional<std::string> alert;
        std::vector<std::string> expected;
    };
    // The alert text is the title if there is one, then the detail, then the plain word "dialog":
    // the first row has both "Save?" and "d", and the title wins. A sheet is also listed as an
    // element of its own, while the two dialog windows contribute just their contents. The JSON is
    // left without its closing brace so that children can be appended.
    const std::vector<Case> cases = {
        {R"({"role":"AXSheet","title":"Save?","detail":"d","frame":[200,250,300,200],"handle":2)",
         "Save?",
         {"Sheet|Save?|-|100,50,300,200|#2", "Button|OK|-|110,60,60,24|#3"}},
        {R"({"role":"AXWindow","subrole":"AXDialog","detail":"Confirm","frame":[200,250,300,200],"handle":2)",
         "Confirm",
         {"Button|OK|-|110,60,60,24|#3"}},
        {R"({"role":"AXWindow","subrole":"AXSystemDialog","frame":[200,250,300,200],"handle":2)",
         "dialog",
         {"Button|OK|-|110,60,60,24|#3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        // The sheet comes after the button behind it here, whereas the desktop dialog test puts
        // the dialog first, so covering must not depend on sibling order.
        const auto window = tree(std::string(R"({"role":"AXWindow","title":"Main","frame":[100,200,640,480],
            "children":[{"role":"AXButton","title":"Behind","frame":[110,210,50,20],"handle":1},)") +
                                 c.sheet + R"(,"children":[
                {"role":"AXButton","title":"OK","frame":[210,260,60,24],"handle":3}]}]})");
        const auto screen = MacScreenParser::parse(window);
        EXPECT_EQ(screen.alert, c.alert);
        // The title and size still describe the window underneath, not the sheet, so frames stay
        // relative to the same origin: 200 - 100 gives 100 and 250 - 200 gives 50.
        EXPECT_EQ(screen.title, "Main");
        EXPECT_EQ(screen.size, (Size{640, 480}));
        EXPECT_EQ(lines(screen), c.expected);
    }
}

// Fault: a desktop app's dialog is a window of its own; its name field and buttons beyond the window
// it covers were dropped, so the agent could neither read nor tap them, and a dialog the window
// cannot hold was cut without a word.
TEST(MacScreenParser, ADesktopDialogIsListedWholeAndSaysWhenTheWindowCannotHoldIt) {
    struct Case {
        const char* name;
        const char* dialogFrame;
        std::string alert;
        std::vector<std::string> expected;
    };
    // The suggested size takes the larger of the two in each dimension: the width stays 1280
    // because 1098 fits, and the height grows from 720 to 881.
    const std::string larger =
        "Save As; the dialog (1098\u00d7881) is larger than the filmed window "
        "(1280\u00d7720), so part of it is not filmed: window_size [1280, 881] would "
        "hold it";
    // The first dialog is too tall, so the alert proposes a size. The second would fit, but it
    // starts 1400 from the window's left edge, past its width of 1280, so a larger size is not
    // suggested. The third spans 50 to 1148 across and 50 to 550 down, inside 1280 by 720, and its
    // alert is the bare title. The elements are listed in full in each case, negative positions
    // included.
    const std::vector<Case> cases = {
        {"larger than the window, centred on it",
         "[191,-40,1098,881]",
         larger,
         {"Sheet|Save As|-|91,-240,1098,881|#2", "TextField|Name|-|191,-200,600,30|#3",
          "Button|Cancel|-|991,581,100,30|#4", "Button|Save|-|1101,581,100,30|#5"}},
        {"beside the window",
         "[1500,200,1098,500]",
         "Save As; the dialog stands partly outside the filmed window, so part of it is not filmed",
         {"Sheet|Save As|-|1400,0,1098,500|#2", "TextField|Name|-|1500,40,600,30|#3",
          "Button|Cancel|-|2300,440,100,30|#4", "Button|Save|-|2410,440,100,30|#5"}},
        {"inside the window",
         "[150,250,1098,500]",
         "Save As",
         {"Sheet|Save As|-|50,50,1098,500|#2", "TextField|Name|-|150,90,600,30|#3",
          "Button|Cancel|-|950,490,100,30|#4", "Button|Save|-|1060,490,100,30|#5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog's parts stand where the dialog does: the name field near its top, the buttons at
        // its bottom right.
        MacNode window =
            tree(R"({"role":"AXWindow","title":"Untitled 1 - Mousepad","frame":[100,200,1280,720],
            "children":[{"role":"AXTextArea","value":"Two lines","frame":[100,260,1280,600],"handle":1}]})");
        // The frame is spliced in as text, so the dialog's rectangle comes from the case while the
        // rest of the tree stays fixed.
        MacNode dialog = tree(std::string(R"({"role":"AXSheet","title":"Save As","frame":)") + c.dialogFrame +
                              R"(,"handle":2})");
        // A reference into dialog, valid because dialog itself is neither moved nor reassigned
        // while the children are placed.
        const Rect& at = dialog.frame;
        dialog.children = {
            tree(R"({"role":"AXTextField","title":"Name","handle":3})"),
            tree(R"({"role":"AXButton","title":"Cancel","handle":4})"),
            tree(R"({"role":"AXButton","title":"Save","handle":5})"),
        };
        dialog.children[0].frame = Rect(at.x + 100, at.y + 40, 600, 30);
        // For the first case the left edge is 191 + 1098 - 198 = 1091 on the screen, which becomes
        // 991 relative to the window at x 100.
        dialog.children[1].frame = Rect(at.maxX() - 198, at.maxY() - 60, 100, 30);
        dialog.children[2].frame = Rect(at.maxX() - 88, at.maxY() - 60, 100, 30);
        // The insert copies the dialog, so its children and their frames must be complete before
        // this line.
        window.children.insert(window.children.begin(), dialog);

        const auto screen = MacScreenParser::parse(window);
        EXPECT_EQ(lines(screen), c.expected);
        EXPECT_EQ(screen.alert, c.alert);
        // The reported size stays that of the filmed window even when the dialog is larger.
        EXPECT_EQ(screen.size, (Size{1280, 720}));
    }

    // Elements outside the dialog itself stay out, as elements outside a window do.
    const auto screen = MacScreenParser::parse(tree(R"({"role":"AXWindow","frame":[0,0,400,300],"children":[
        {"role":"AXSheet","title":"Open","frame":[50,250,300,200],"handle":1,"children":[
            {"role":"AXButton","title":"Open","frame":[60,400,80,30],"handle":2},
            {"role":"AXButton","title":"Lost","frame":[60,480,80,30],"handle":3}]}]})"));
    // The sheet reaches down to 450, past the window's height of 300. The button at 400 lies
    // within the sheet and is kept, while the one at 480 lies below both and is dropped.
    EXPECT_EQ(lines(screen),
              (std::vector<std::string>{"Sheet|Open|-|50,250,300,200|#1", "Button|Open|-|60,400,80,30|#2"}));
}

}  // namespace
}  // namespace clipmoor

namespace clipmoor {
namespace {

// Trees read from the fixture app through AT-SPI (recorded by its desktop tests with
// CLIPMOOR_RECORD_TREE), as a snapshot reads them.
ScreenState parseRecorded(const std::string& name) {
    // A file that cannot be opened yields no characters, so the decoder would then be given empty
    // text.
    std::ifstream in(std::string(CLIPMOOR_SOURCE_DIR) + "/MacDriver/tests/trees/" + name);
    // The iterators read raw characters without skipping whitespace. The extra parentheses around
    // the first argument keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MacNode window = json::decodeText<MacNode>(text);
    // The role is overwritten before parsing, so the result does not depend on what role the
    // recording gave its root.
    window.role = "AXWindow";
    return MacScreenParser::parse(window);
}

// The same window is recorded twice, before and after its controls were changed, so the second
// file checks that new values come through while frames and handles stay the same.
TEST(MacScreenParser, RecordedFixtureTrees) {
    struct Case {
        const char* file;
        std::vector<std::string> controls;  // every element but the list's rows
        std::vector<std::string> firstAndLastRow;
        std::size_t rows;
    };
    // Handles jump from #6 to #8 because they come from the tree and are not renumbered to fit the
    // list. Rows are 14 high: row 16 starts at 137 + 15 * 14 = 347 and ends at 361, past the
    // list's bottom at 356, so a row that is partly cut off is still listed.
    const std::vector<Case> cases = {
        {"fixture-window.json",
         {"StaticText|Count: 0|-|240,16,160,24|#1", "Button|Add|-|240,44,100,28|#2",
          "TextField|Name|-|240,80,160,28|#3", "CheckBox|Agree|0|240,119,58,18|#4",
          "Button|Open Dialog|-|240,148,120,28|#5", "Slider|Level|0|240,184,160,24|#6",
          "StaticText|Locale: C|-|240,248,200,24|#8", "List|Rows|-|16,136,200,220|#9"},
         {"Cell|Row 1|-|17,137,184,14|#10", "Cell|Row 16|-|17,347,184,14|#25"},
         16},
        {"fixture-edited.json",
         {"StaticText|Count: 1|-|240,16,160,24|#1", "Button|Add|-|240,44,100,28|#2",
          "TextField|Name|Ann \xC3\xA9 \xE2\x9C\x93|240,80,160,28|#3", "CheckBox|Agree|1|240,119,58,18|#4",
          "Button|Open Dialog|-|240,148,120,28|#5", "Slider|Level|40|240,184,160,24|#6",
          "StaticText|Locale: C|-|240,248,200,24|#8", "List|Rows|-|16,136,200,220|#9"},
         {"Cell|Row 1|-|17,137,184,14|#10", "Cell|Row 16|-|17,347,184,14|#25"},
         16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto screen = parseRecorded(c.file);
        EXPECT_EQ(screen.title, "Clipmoor Fixture");
        EXPECT_EQ(screen.size, (Size{640, 480}));
        std::vector<std::string> controls, rows;
        // Splitting by prefix keeps the order within each group, so the controls can be compared
        // exactly while the rows are checked by count and ends.
        for (const auto& line : lines(screen))
            (line.starts_with("Cell|") ? rows : controls).push_back(line);
        EXPECT_EQ(controls, c.controls);
        // This has to be an ASSERT: front() and back() on an empty vector below would be undefined
        // behaviour.
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ((std::vector<std::string>{rows.front(), rows.back()}), c.firstAndLastRow);
    }
}

}  // namespace
}  // namespace clipmoor
