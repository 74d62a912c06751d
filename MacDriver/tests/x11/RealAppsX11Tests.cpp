// Everyday apps of each toolkit as Debian ships them, each launched as a desktop target in a desktop
// session of its own: GTK 3 (mousepad), GTK 4 (GNOME Text Editor, which hands its launch over to a
// D-Bus activated copy), Qt 6 (Qt Assistant) and a web page in Chromium's app mode. Each must be
// found, sized, read (menu bars, text areas, tabs, buttons, fields), opened by a menu, typed into,
// and ended.
//
// With CLIPMOOR_RECORD_ATSPI=<folder>, each app's tree is written there as the bus reports it (the
// parser's fixtures in MacDriver/tests/fixtures come from here).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"
#include "MacDriver/MacKeys.h"
#include "MacDriver/MacTarget.h"
#include "MacDriver/MacTargetElements.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/Eventually.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using testing::eventually;

struct Listed {
    std::string role;
    std::string label;
};

struct RealApp {
    const char* name;
    std::string program;  // the app is skipped when this is not installed
    std::optional<std::string> bundleId;
    std::vector<std::string> arguments;
    // Listed once the window is read.
    std::vector<Listed> shown;
    // A menu of the window's menu bar and an item it lists once open.
    std::optional<Listed> menuItem;
    std::optional<std::string> menu;
    // Pressed before typing (a tab that shows the input).
    std::optional<Listed> reveal;
    // Where typing goes: the first element of the role (with the label, when given).
    Listed input;
};

const char* const formPage = R"(<!doctype html>
<html><head><title>Sign up</title></head>
<body>
<h1>Sign up</h1>
<form onsubmit="return false;">
<label for="name">Your name</label>
<input id="name" type="text">
<button type="submit">Send</button>
</form>
</body></html>
)";

std::vector<RealApp> realApps() {
    return {
        {"mousepad",
         "/usr/bin/mousepad",
         "org.xfce.mousepad",
         {},
         {{"MenuBarItem", "File"}, {"MenuBarItem", "Edit"}, {"MenuBarItem", "Help"}, {"TextArea", ""}},
         Listed{"MenuItem", "Save As..."},
         "File",
         std::nullopt,
         {"TextArea", ""}},
        {"gnome_text_editor",
         "/usr/bin/gnome-text-editor",
         "org.gnome.TextEditor",
         {},
         {{"Button", "New tab (Ctrl+T)"}, {"TextArea", ""}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"TextArea", ""}},
        {"qt_assistant",
         "/usr/lib/qt6/bin/assistant",
         std::nullopt,
         {},
         {{"MenuBarItem", "File"},
          {"MenuBarItem", "Help"},
          {"Tab", "Contents"},
          {"Tab", "Index"},
          {"Button", "Home"}},
         Listed{"MenuItem", "New Tab"},
         "File",
         Listed{"Tab", "Index"},
         {"TextField", "Look for:"}},
        {"chromium_page",
         "/usr/bin/chromium",
         std::nullopt,
         {},  // the page and the profile folder are added per run
         {{"Heading", "Sign up"},
          {"StaticText", "Your name"},
          {"TextField", "Your name"},
          {"Button", "Send"}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"TextField", "Your name"}},
    };
}

// Names the case in test listings instead of its bytes.
void PrintTo(const RealApp& app, std::ostream* out) {
    *out << app.name;
}

std::optional<UIElement> findInApp(const ScreenState& screen, const Listed& wanted) {
    for (const auto& element : screen.elements)
        if (element.role == wanted.role && (wanted.label.empty() || element.label == wanted.label))
            return element;
    return std::nullopt;
}

std::string describe(const ScreenState& screen) {
    std::string text;
    for (const auto& element : screen.elements)
        text += element.role + " '" + element.label.value_or("") + "'\n";
    return text;
}

class RealApps : public ::testing::TestWithParam<RealApp> {
  protected:
    void SetUp() override {
        const RealApp& app = GetParam();
        if (!std::filesystem::exists(app.program))
            GTEST_SKIP() << app.program << " is not installed (scripts/setup.sh installs it)";
        MacLaunchRequest launch;
        if (app.bundleId)
            launch.bundleId = app.bundleId;
        else
            launch.appPath = app.program;
        launch.arguments = app.arguments;
        if (std::string(app.name) == "chromium_page") {
            std::ofstream(folder / "form.html") << formPage;
            launch.arguments = {"--app=file://" + (folder / "form.html").string(),
                                "--force-renderer-accessibility",
                                "--no-sandbox",
                                "--disable-gpu",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--user-data-dir=" + (folder / "profile").string()};
        }
        // A fresh home: no saved session, recent files or settings of an earlier run.
        desktop.environment["HOME"] = folder.path().string();
        launch.environment = {{"HOME", folder.path().string()}, {"GTK_A11Y", "atspi"}};
        target = MacTarget::launch(launch, desktop);
        elements = std::make_unique<MacTargetElements>(target, AccessibilityBackend::make());
    }
    void TearDown() override {
        if (target) {
            target->terminate();
            EXPECT_FALSE(target->isRunning());
        }
    }

    ScreenState snapshot() {
        try {
            return elements->snapshot(40);
        } catch (const ToolError&) {
            return {};
        }
    }
    // The element once a fresh screen lists it.
    std::optional<UIElement> waitFor(const Listed& wanted,
                                     std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::optional<UIElement> found;
        eventually([&] { return (found = findInApp(snapshot(), wanted)).has_value(); }, limit);
        return found;
    }
    void record(const std::string& stage) {
        const char* folderName = std::getenv("CLIPMOOR_RECORD_ATSPI");
        if (!folderName)
            return;
        const auto result =
            Shell::run("/usr/bin/python3",
                       {std::string(CLIPMOOR_SOURCE_DIR) + "/MacDriver/tests/fixtures/dump-atspi-tree.py",
                        std::to_string(target->windowPid())});
        std::ofstream(std::string(folderName) + "/" + GetParam().name + "-" + stage + ".json")
            << result.stdout;
    }

    ::clipmoor::testing::TemporaryFolder folder;
    SystemClock clock;
    MacDesktop desktop = makeX11Desktop(clock);
    std::shared_ptr<MacTarget> target;
    std::unique_ptr<MacTargetElements> elements;
};

TEST_P(RealApps, AreFoundReadOpenedByTheirMenusTypedIntoAndEnded) {
    const RealApp& app = GetParam();
    // Found, and sized as a flow asks.
    ASSERT_TRUE(target->window());
    target->setWindowSize({1024, 700});
    EXPECT_TRUE(eventually([&] {
        const auto frame = target->windowFrame();
        return frame && frame->width == 1024 && frame->height == 700;
    }));
    target->bringToFront();

    for (const Listed& wanted : app.shown)
        ASSERT_TRUE(waitFor(wanted)) << wanted.role << " '" << wanted.label << "' is not listed:\n"
                                     << describe(snapshot());
    record("window");

    if (app.menu) {
        const auto title = waitFor({"MenuBarItem", *app.menu});
        ASSERT_TRUE(title);
        elements->press(title->handle);
        const auto item = waitFor(*app.menuItem, std::chrono::seconds(10));
        ASSERT_TRUE(item) << "the " << *app.menu << " menu lists no " << app.menuItem->label << ":\n"
                          << describe(snapshot());
        record("menu");
        target->bringToFront();
        target->input().postKey(MacKeys::parse("escape"), target->keyTarget());
        EXPECT_TRUE(eventually([&] { return !findInApp(snapshot(), *app.menuItem); }));
    }

    if (app.reveal) {
        const auto reveal = waitFor(*app.reveal);
        ASSERT_TRUE(reveal);
        elements->press(reveal->handle);
    }
    const auto input = waitFor(app.input);
    ASSERT_TRUE(input) << describe(snapshot());
    EXPECT_GT(input->frame.width, 0);
    EXPECT_GE(input->frame.x, 0);
    EXPECT_GE(input->frame.y, 0);
    elements->press(input->handle);
    target->bringToFront();
    const std::string typed = "Hello from Clipmoor";
    target->input().type(typed, target->keyTarget(), std::chrono::milliseconds(5));
    EXPECT_TRUE(eventually([&] {
        const auto now = findInApp(snapshot(), app.input);
        return now && now->value && now->value->find(typed) != std::string::npos;
    })) << describe(snapshot());
    record("typed");
}

INSTANTIATE_TEST_SUITE_P(Debian, RealApps, ::testing::ValuesIn(realApps()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipmoor
