// The take editor on the test desktop over the editor model and its fakes: what the preview shows
// while loading, after a plan and after a failure; the subtitle, title and toolbar; the keys; the
// issues banner and the raw take sheet; the Edit, Take and View menus; the inspector's tab following the
// timeline's selection; and the transport bar.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include "AppModels/commands/AppCommands.h"
#include "AppViews/editor/EditorTexts.h"
#include "AppViews/editor/InspectorView.h"
#include "AppViews/editor/IssuesBanner.h"
#include "AppViews/editor/PreviewCanvas.h"
#include "AppViews/editor/RenderedPlayerView.h"
#include "AppViews/editor/TakeEditorView.h"
#include "AppViews/editor/TransportBar.h"
#include "AppViews/export/ExportSheetView.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/main/CommandMenus.h"
#include "AppViewsTestSupport.h"
#include "AppearanceTestSupport.h"
#include "EditorFakes.h"

namespace clipmoor {
namespace {

// Stands in for the system's file manager: it keeps the paths it is given, so a test can compare
// what would have been revealed.
class EditorRevealer final : public FileRevealer {
  public:
    void reveal(const std::filesystem::path& path) override { revealed.push_back(path); }
    std::vector<std::filesystem::path> revealed;
};

void editorScreenshot(QWidget& widget, const std::string& name) {
    testing::screenshot(widget, "editor/" + name);
}

// A 10 s take of project "Shop & Co" with one step, its editor on the fakes: the test runs the
// model's worker, main queue and clock by hand.
struct EditorView {
    // Declared first because members are built in order: the application has to exist before any
    // widget does.
    QApplication& app = testing::application();
    testing::EditorBench bench;
    InspectorServices inspector;
    EditorRevealer revealer;
    testing::TemporaryFolder root{"clipmoor-editor-view"};
    // Declared last, so it is destroyed first. The view holds references to the bench's parts, the
    // inspector services and the revealer, and these must still be alive while it is torn down. It
    // is null after a test has released it to a window, and then model(), press() and focusBody()
    // can't be used.
    std::unique_ptr<TakeEditorView> view;

    // Gives a log the test may still change before open(). It is marked clean, so no issues banner
    // appears unless a test clears that flag.
    static TakeLog log(double durationMs = 10000) {
        TakeLog log = testing::takeLog("take-1", durationMs, {1500});
        log.title = "Checkout";
        log.clean = true;
        return log;
    }

    // With addToMedia false the bench's media isn't given the take here: either the test has added
    // it already, or it wants the load to fail. The view still gets the log through the library
    // item, so it has a title and a step count before anything is loaded.
    void open(const TakeLog& log, bool addToMedia = true) {
        if (addToMedia)
            bench.media.addTake(log);
        bench.open(log.takeId);
        LibraryItem item;
        item.log = log;
        item.projectName = "Shop & Co";
        item.projectFolder = "shop";
        // The model moves from the bench into the view, so from here on it is reached through the
        // view, while the fake player is still reached through the bench. The audio lambda
        // captures this, so an EditorView must stay at its address while the view lives.
        view = std::make_unique<TakeEditorView>(
            item,
            TakeEditorView::Dependencies{
                .model = std::move(bench.model),
                .undoManager = bench.undo,
                .inspector = inspector,
                .sheet = {.player = {bench.main, bench.worker, bench.clock,
                                     [this] { return std::make_unique<NullAudioOutput>(bench.clock); }},
                          .revealer = revealer},
                .libraryRoot = root.path()},
            nullptr);
        view->resize(1240, 780);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    ReviewModel& model() { return view->model(); }
    testing::FakePlayer& player() { return *bench.player; }
    // Builds the key event itself so that the auto-repeat flag can be set, as for a key held down.
    // The event goes to the widget with the focus, or to the editor's body when none has it, and
    // is handled before the call returns. No release follows.
    void press(int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers,
                        key == Qt::Key_Space ? QStringLiteral(" ") : QString(), autoRepeat);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : view->body(),
                                &event);
    }
    // A widget gets the keyboard focus only in an active window, and the window system grants that
    // later, hence the activation first and the wait of up to 5 s.
    void focusBody() {
        view->activateWindow();
        view->body()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->body()->hasFocus(); }, 5000));
    }
};

TEST(TakeEditorView, LoadingShowsTheSpinnerThenThePlanWithTwoThenThreeSubtitleParts) {
    EditorView editor;
    editor.open(EditorView::log());
    PreviewCanvas& canvas = *editor.view->canvas();
    EXPECT_TRUE(canvas.progress()->isVisible());
    EXPECT_FALSE(canvas.playerLayer()->isVisible());
    EXPECT_FALSE(canvas.errorCard()->isVisible());
    // The rendered length is left out until there is a plan to take it from, so the subtitle has
    // two parts here and three after settle().
    EXPECT_EQ(editor.view->subtitle(), QStringLiteral("Shop & Co \u00b7 1 step"));
    EXPECT_FALSE(editor.view->exportButton()->isEnabled());
    EXPECT_EQ(editor.view->transport()->timeText()->text(), QStringLiteral("0:00.0 / 0:00.0"));
    // No plan has given a picture size yet, so the canvas keeps a 16:9 shape while it loads.
    EXPECT_DOUBLE_EQ(canvas.aspectRatio(), 16.0 / 9.0);
    editorScreenshot(*editor.view, "loading");

    editor.bench.settle();
    ASSERT_TRUE(editor.model().plan());
    EXPECT_FALSE(canvas.progress()->isVisible());
    EXPECT_TRUE(canvas.playerLayer()->isVisible());
    EXPECT_EQ(editor.view->subtitle(), QStringLiteral("Shop & Co \u00b7 0:10.0 rendered \u00b7 1 step"));
    EXPECT_TRUE(editor.view->exportButton()->isEnabled());
    EXPECT_EQ(editor.view->exportButton()->text(), QStringLiteral("Export\u2026"));
    EXPECT_TRUE(editor.view->transport()->timeText()->text().endsWith(QStringLiteral(" / 0:10.0")));
    // The flag is set straight on the model, with no export running, to show that the button's
    // text follows the flag alone.
    editor.model().setExporting(true);
    EXPECT_EQ(editor.view->exportButton()->text(), QStringLiteral("Exporting\u2026"));
    editor.model().setExporting(false);
    editorScreenshot(*editor.view, "ready");

    // One click on the picture plays, the next pauses.
    QTest::mouseClick(canvas.playerLayer(), Qt::LeftButton);
    EXPECT_TRUE(editor.model().isPlaying());
    QTest::mouseClick(canvas.playerLayer(), Qt::LeftButton);
    EXPECT_FALSE(editor.model().isPlaying());
}

TEST(TakeEditorView, AFailedRebuildShowsTheCardAndTryAgainBringsThePreviewBack) {
    EditorView editor;
    // Set before open(), so that the very first plan fails and the preview has no earlier picture
    // to fall back on.
    editor.bench.media.failPlan = true;
    editor.open(EditorView::log());
    editor.bench.settle();
    PreviewCanvas& canvas = *editor.view->canvas();
    EXPECT_TRUE(canvas.errorCard()->isVisible());
    EXPECT_FALSE(canvas.progress()->isVisible());
    EXPECT_FALSE(canvas.playerLayer()->isVisible());
    // The card shows the model's own message word for word, as plain text, so that signs such as <
    // in an error are not taken for markup.
    EXPECT_EQ(canvas.errorMessage()->text().toStdString(), *editor.model().error());
    EXPECT_EQ(canvas.errorMessage()->textFormat(), Qt::PlainText);
    editorScreenshot(*editor.view, "error");

    // The media is mended before the click, because the retry asks it for a plan again. The click
    // only starts the work; settle() carries it through.
    editor.bench.media.failPlan = false;
    QTest::mouseClick(canvas.tryAgain(), Qt::LeftButton);
    editor.bench.settle();
    EXPECT_FALSE(canvas.errorCard()->isVisible());
    EXPECT_TRUE(canvas.playerLayer()->isVisible());
    // Retrying saves nothing: the retry is not an edit.
    EXPECT_TRUE(editor.bench.media.saves.empty());
}

// Unlike a failed plan, here the take itself is missing. Trying again ends in the same card with
// the same message, and neither the spinner nor an empty player takes its place.
TEST(TakeEditorView, AFailedLoadShowsOnlyTheCardAndTryAgainCannotRebuild) {
    EditorView editor;
    editor.open(EditorView::log(), false);  // the media has no such take
    editor.bench.settle();
    PreviewCanvas& canvas = *editor.view->canvas();
    ASSERT_TRUE(canvas.errorCard()->isVisible());
    EXPECT_FALSE(canvas.playerLayer()->isVisible());
    EXPECT_FALSE(canvas.progress()->isVisible());
    const QString message = canvas.errorMessage()->text();
    QTest::mouseClick(canvas.tryAgain(), Qt::LeftButton);
    editor.bench.settle();
    EXPECT_TRUE(canvas.errorCard()->isVisible());
    EXPECT_EQ(canvas.errorMessage()->text(), message);
}

TEST(TakeEditorView, AnAgentsTitleIsShownAsTheTextItIs) {
    EditorView editor;
    TakeLog log = EditorView::log();
    // Each part of this title has a meaning to Qt: <b> can switch a label to rich text, & can mark
    // a shortcut letter, and [*] in a window title is the place of the unsaved-changes mark.
    log.title = "<b>R&D [*]</b>";
    QMainWindow window;
    window.setWindowTitle("Clipmoor");
    editor.bench.media.addTake(log);
    editor.open(log, false);
    // The main window takes ownership of its central widget, so the unique_ptr has to let go or
    // the view would be deleted twice. The window is declared after the editor and so goes first,
    // deleting the view while the bench it refers to still exists.
    auto* view = editor.view.release();
    view->hide();
    window.setCentralWidget(view);
    view->show();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Reads the title of the native window, after Qt has dealt with [*]. windowTitle() would
    // return the string as it was set, and would not show whether the placeholder had been
    // swallowed.
    EXPECT_EQ(window.windowHandle()->title(), QStringLiteral("<b>R&D [*]</b>"));
    const QList<QLabel*> labels = view->findChildren<QLabel*>();
    const auto title = std::find_if(labels.begin(), labels.end(),
                                    [](QLabel* label) { return label->text() == "<b>R&D [*]</b>"; });
    ASSERT_NE(title, labels.end());
    EXPECT_EQ((*title)->textFormat(), Qt::PlainText);
    // Leaving the editor gives the window its own title back.
    view->hide();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Clipmoor"));
}

TEST(TakeEditorView, SpaceActsOnEveryRepeatAndTheArrowsStepOncePerPress) {
    EditorView editor;
    editor.open(EditorView::log());
    editor.bench.settle();
    editor.focusBody();

    editor.press(Qt::Key_Space);
    EXPECT_TRUE(editor.model().isPlaying());
    // A repeat of Space toggles just as a first press does: the first press plays, this one pauses
    // and the next plays again.
    editor.press(Qt::Key_Space, {}, true);
    EXPECT_FALSE(editor.model().isPlaying());
    editor.press(Qt::Key_Space, {}, true);
    EXPECT_TRUE(editor.model().isPlaying());

    struct Case {
        const char* name;
        double startMs;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        double expectedMs;
    };
    // A frame is 1000 / 30, about 33.3 ms, and Shift makes the step 1000 ms. Steps are held within
    // the take: 9500 + 1000 would be 10500 but ends at 10000, and a step left from 0 stays at 0.
    const std::vector<Case> cases{
        {"left at 0 stays at 0", 0, Qt::Key_Left, {}, false, 0},
        {"right steps one frame", 0, Qt::Key_Right, {}, false, 1000.0 / 30},
        {"a held right does not move again", 500, Qt::Key_Right, {}, true, 500},
        {"shift right steps a second", 500, Qt::Key_Right, Qt::ShiftModifier, false, 1500},
        {"shift left steps a second", 2500, Qt::Key_Left, Qt::ShiftModifier, false, 1500},
        {"shift right near the end stops at the end", 9500, Qt::Key_Right, Qt::ShiftModifier, false, 10000},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        editor.model().seekToMs(each.startMs);
        // Playback is started before the key so that the paused status afterwards is the key's
        // doing. For a held arrow only the position is checked.
        editor.model().player().play();
        editor.press(each.key, each.modifiers, each.autoRepeat);
        EXPECT_NEAR(editor.model().playheadMs(), each.expectedMs, 1e-6);
        if (!each.autoRepeat) {
            EXPECT_EQ(editor.player().status(), PlayerStatus::paused);
        }
    }
}

TEST(TakeEditorView, SpaceWithTheFocusInTheInspectorDoesNotPlay) {
    EditorView editor;
    editor.open(EditorView::log());
    editor.bench.settle();
    editor.view->activateWindow();
    editor.view->inspector()->tabBar()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.view->inspector()->tabBar()->hasFocus(); }, 5000));
    // press() sends this to the tab bar, which has the focus. Qt passes a key event that a widget
    // ignores on to its parents, so the test also covers a Space that travels up from the
    // inspector.
    editor.press(Qt::Key_Space);
    EXPECT_FALSE(editor.model().isPlaying());
}

TEST(TakeEditorView, TheBannerCountsTheIssuesOfATakeNotFilmedClean) {
    struct Case {
        const char* name;
        bool clean;
        std::vector<std::string> messages;
        const char* header;  // none: no banner
    };
    // The clean flag alone decides whether there is a banner: a clean take with an issue has none,
    // while a take that is not clean gets one even with 0 issues. The word is singular for exactly
    // 1.
    const std::vector<Case> cases{
        {"clean with issues", true, {"Keyboard covers the field"}, nullptr},
        {"not clean without issues", false, {}, "This take needs a look: 0 issues while filming."},
        {"one issue", false, {"Keyboard covers the field"}, "This take needs a look: 1 issue while filming."},
        {"three issues",
         false,
         {"Slow <screen>", "Tap missed", "Tap missed"},
         "This take needs a look: 3 issues while filming."},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Every case gets a new editor, because the log is handed over when the editor opens.
        EditorView editor;
        TakeLog log = EditorView::log();
        log.clean = each.clean;
        for (const std::string& message : each.messages)
            log.issues.push_back(TakeIssue{"x", message, std::nullopt});
        editor.open(log);
        IssuesBanner* banner = editor.view->banner();
        if (!each.header) {
            EXPECT_EQ(banner, nullptr);
            continue;
        }
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->headerText(),
                  QString(each.header) + " Ask your agent to record it again, or review it here.");
        EXPECT_FALSE(banner->expanded());
        QTest::mouseClick(banner->header(), Qt::LeftButton);
        ASSERT_TRUE(banner->expanded());
        // One line per message, with repeats kept: "Tap missed" occurs twice in the last case and
        // has to appear twice.
        ASSERT_EQ(banner->lines().size(), each.messages.size());
        for (std::size_t n = 0; n < each.messages.size(); ++n) {
            EXPECT_TRUE(banner->lines()[n]->isVisible());
            EXPECT_EQ(banner->lines()[n]->text(), QString::fromStdString("\u2022 " + each.messages[n]));
            EXPECT_EQ(banner->lines()[n]->textFormat(), Qt::PlainText);
        }
        if (each.messages.size() == 3) {
            editorScreenshot(*banner, "banner-expanded");
            // The chevron: up while open, down once folded, in the secondary colour of the
            // appearance of the moment, also after a switch.
            const auto chevronIs = [banner](const char* name) {
                // Compares pixels, so the expected symbol is drawn at the same size and the same
                // device pixel ratio as the label's own; another ratio would give an image of
                // another size and a false mismatch.
                return banner->chevron()->pixmap().toImage() ==
                       kit::symbolPixmap(name, kit::secondaryText(banner->chevron()->palette()), 12,
                                         banner->chevron()->devicePixelRatioF())
                           .toImage();
            };
            EXPECT_TRUE(chevronIs("chevron.up"));
            applyAppearance(Appearance::dark);
            testing::settle(*editor.view);
            EXPECT_TRUE(chevronIs("chevron.up"));
            // chevronIs() takes its colour from the chevron's own palette, so a chevron left on
            // the light palette would still match itself. Comparing with the application's palette
            // shows that the switch really reached it.
            EXPECT_EQ(kit::secondaryText(banner->chevron()->palette()),
                      kit::secondaryText(QApplication::palette()));
            editorScreenshot(*banner, "banner-expanded-dark");
            QTest::mouseClick(banner->header(), Qt::LeftButton);
            EXPECT_TRUE(chevronIs("chevron.down"));
            // Unfolded and folded are now both checked across a switch, and the tests that follow
            // start in light again.
            applyAppearance(Appearance::light);
            testing::settle(*editor.view);
            EXPECT_TRUE(chevronIs("chevron.down"));
        }
    }
}

TEST(TakeEditorView, TheRawTakeSheetListsTheLogAndRevealsTheMovie) {
    EditorView editor;
    TakeLog log = EditorView::log(41300);
    log.renderedEstimateS = 12.34;
    log.video = "raw.mp4";
    log.issues.push_back(TakeIssue{"x", "Keyboard covers the field", std::nullopt});
    // The three events cover what the last column can hold: the typed text, which wins over the
    // label "Search" when both are set; the key when there is no text; and nothing when there is
    // neither.
    TakeEvent withText;
    withText.tMs = 1234;
    withText.kind = TakeEvent::Kind::type;
    withText.label = "Search";
    withText.text = "shoes & <socks>";
    TakeEvent withKey;
    withKey.tMs = 2000;
    withKey.kind = TakeEvent::Kind::press;
    withKey.key = "return";
    TakeEvent bare;
    bare.tMs = 3000;
    bare.kind = TakeEvent::Kind::screenChange;
    log.events = {withText, withKey, bare};
    editor.open(log);

    editor.view->rawTakeAction()->trigger();
    RawTakeSheet* sheet = editor.view->rawSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTreeWidgetItem* take = sheet->section("Take");
    ASSERT_NE(take, nullptr);
    ASSERT_EQ(take->childCount(), 3);
    // The rows are the take's id, its filmed length and its estimated rendered length. The units
    // differ: 41300 is in milliseconds and reads 0:41.3, while 12.34 is in seconds and reads
    // 0:12.3.
    EXPECT_EQ(take->child(0)->text(1), QStringLiteral("take-1"));
    EXPECT_EQ(take->child(1)->text(1), QStringLiteral("0:41.3"));
    EXPECT_EQ(take->child(2)->text(1), QStringLiteral("0:12.3"));
    ASSERT_NE(sheet->section("Issues"), nullptr);
    EXPECT_EQ(sheet->section("Issues")->child(0)->text(0), QStringLiteral("Keyboard covers the field"));
    // The issue lines keep the warning's orange, dark enough to read on the list, also after a switch.
    const auto issueContrast = [sheet] {
        // The colours are read anew at each call, so the same check works after a switch. 4.5 is
        // the contrast that WCAG level AA asks of normal text.
        QTreeWidget* list = sheet->findChild<QTreeWidget*>();
        return testing::contrastRatio(sheet->section("Issues")->child(0)->foreground(0).color(),
                                      list->palette().color(QPalette::Base));
    };
    EXPECT_GE(issueContrast(), 4.5);
    applyAppearance(Appearance::dark);
    testing::settle(*sheet);
    EXPECT_GE(issueContrast(), 4.5);
    editorScreenshot(*sheet, "raw-take-dark");
    applyAppearance(Appearance::light);
    testing::settle(*sheet);
    QTreeWidgetItem* events = sheet->section("Events");
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->childCount(), 3);
    const std::vector<QStringList> rows{{"0:01.2", "type", "shoes & <socks>"},
                                        {"0:02.0", "press", "return"},
                                        {"0:03.0", "screen_change", ""}};
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(
            (QStringList{events->child(n)->text(0), events->child(n)->text(1), events->child(n)->text(2)}),
            rows[static_cast<std::size_t>(n)]);
    editorScreenshot(*sheet, "raw-take");

    QTest::mouseClick(sheet->revealButton(), Qt::LeftButton);
    ASSERT_EQ(editor.revealer.revealed.size(), 1u);
    // The path is put together from the library root, the item's project folder, "takes", the
    // take's id and the file name in the log.
    EXPECT_EQ(editor.revealer.revealed[0], editor.root.path() / "shop" / "takes" / "take-1" / "raw.mp4");
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(editor.view->showingRaw());
}

TEST(TakeEditorView, ALogWithoutIssuesHasNoIssuesSectionAndAnUnsafeVideoNamePlaysNothing) {
    EditorView editor;
    TakeLog log = EditorView::log();
    // The name climbs out of the take's folder, so rawMovie() gives an empty path. The sheet still
    // opens, but its player gets no file and its reveal button is disabled.
    log.video = "../other-take/raw.mp4";
    editor.open(log);
    EXPECT_TRUE(editor.view->rawMovie().empty());
    editor.view->setShowRaw(true);
    RawTakeSheet* sheet = editor.view->rawSheet();
    ASSERT_NE(sheet, nullptr);
    // With no issues the section is left out altogether, whereas Events stays as a heading with no
    // rows.
    EXPECT_EQ(sheet->section("Issues"), nullptr);
    ASSERT_NE(sheet->section("Events"), nullptr);
    EXPECT_EQ(sheet->section("Events")->childCount(), 0);
    EXPECT_TRUE(sheet->player()->url().empty());
    EXPECT_FALSE(sheet->revealButton()->isEnabled());
    editor.view->setShowRaw(false);
    EXPECT_FALSE(editor.view->showingRaw());
}

// The editor as a main window's page, under the window's menus, the window active.
struct EditorInWindow {
    // The order of these members matters: the window is destroyed before the commands and the
    // editor, and deletes the view it owns while the model's bench is still there. The view
    // pointer below owns nothing.
    EditorView editor;
    AppCommands commands;
    QMainWindow window;
    TakeEditorView* view = nullptr;

    void open() {
        editor.open(EditorView::log());
        editor.view->hide();
        addCommandMenus(window, commands);
        view = editor.view.release();
        window.setCentralWidget(view);
        view->show();
        window.resize(1240, 780);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Qt delivers these menu shortcuts only in the active window, so the tests that press
        // Ctrl+E or Ctrl+Z would see nothing happen without this wait.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(TakeEditorView, TheTakeMenuReachesTheEditorAndTheInspectorIsACheckableViewAction) {
    EditorInWindow shown;
    // An ASSERT inside open() ends only open() itself; this wrapper makes the test stop as well,
    // before it uses a view that was never set.
    ASSERT_NO_FATAL_FAILURE(shown.open());
    EditorView& editor = shown.editor;
    AppCommands& commands = shown.commands;
    QMainWindow& window = shown.window;
    TakeEditorView* view = shown.view;
    // Finds an item by the exact text of its menu and of itself, ellipsis included, and gives null
    // when there is none. That suits fixed texts, not Undo and Redo, whose texts change with the
    // step.
    auto menuItem = [&](const QString& menuTitle, const QString& text) -> QAction* {
        for (QAction* menu : window.menuBar()->actions())
            if (menu->text() == menuTitle)
                for (QAction* action : menu->menu()->actions())
                    if (action->text() == text)
                        return action;
        return nullptr;
    };
    ASSERT_NE(menuItem("Take", QString::fromUtf8("Export\u2026")), nullptr);
    EXPECT_FALSE(menuItem("Take", QString::fromUtf8("Export\u2026"))->isEnabled());
    // Publishing the view's actions is what connects the menus to this editor; until then Export
    // is there but disabled.
    commands.publish(&window, std::nullopt, view->actions());
    EXPECT_TRUE(menuItem("Take", QString::fromUtf8("Export\u2026"))->isEnabled());

    // Ctrl+E opens the sheet even before a plan exists (the take loaded, its first plan waiting);
    // closing it clears the model's flag.
    editor.bench.pump();
    ASSERT_FALSE(view->model().plan());
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(view->model().showingExportSheet());
    ASSERT_NE(view->exportSheet(), nullptr);
    EXPECT_TRUE(view->exportSheet()->isVisible());
    // Once dismissed, the sheet is gone and exportSheet() is null, so its pointer must be fetched
    // again for each use.
    view->exportSheet()->reject();
    EXPECT_FALSE(view->model().showingExportSheet());
    EXPECT_EQ(view->exportSheet(), nullptr);

    editor.bench.settle();
    menuItem("Take", QStringLiteral("Play / Pause"))->trigger();
    EXPECT_TRUE(view->model().isPlaying());
    menuItem("Take", QStringLiteral("Play / Pause"))->trigger();
    EXPECT_FALSE(view->model().isPlaying());

    QAction* inspector = menuItem("View", QStringLiteral("Inspector"));
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->isCheckable());
    EXPECT_TRUE(inspector->isChecked());
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(view->inspectorShown());
    EXPECT_FALSE(view->inspector()->isVisible());
    EXPECT_FALSE(inspector->isChecked());
    // Toggled through the view's actions this time, not the menu: the check mark has to follow the
    // view whichever way the change came.
    view->actions().toggleInspector();
    EXPECT_TRUE(view->inspector()->isVisible());
    EXPECT_TRUE(inspector->isChecked());
}

TEST(TakeEditorView, TheEditMenuUndoesAndRedoesTheFocusedEditorsSteps) {
    EditorInWindow shown;
    ASSERT_NO_FATAL_FAILURE(shown.open());
    EditorView& editor = shown.editor;
    AppCommands& commands = shown.commands;
    QMainWindow& window = shown.window;
    TakeEditorView* view = shown.view;
    editor.bench.settle();
    QMenu* edit = nullptr;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == QStringLiteral("Edit"))
            edit = menu->menu();
    ASSERT_NE(edit, nullptr);
    ASSERT_GE(edit->actions().size(), 2);
    // Taken by position, since the texts change from "Undo" to "Undo Trim". Undo has to stay first
    // in the Edit menu and Redo second.
    QAction* undo = edit->actions()[0];
    QAction* redo = edit->actions()[1];

    // Without an editor there is nothing to undo, even once the editor has a step.
    view->model().setTrim(std::nullopt, 6000);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(undo->isEnabled());

    commands.publish(&window, std::nullopt, view->actions());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Trim"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    view->setFocus();
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    // The trim was the only step, so undoing it leaves no trim at all and Undo goes grey; the redo
    // below brings the end back to 6000 ms.
    EXPECT_FALSE(view->model().document().trim);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(redo->text(), QStringLiteral("Redo Trim"));
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(view->model().document().trim);
    EXPECT_EQ(view->model().document().trim->endMs, 6000);

    // A closed editor's steps leave the menu with it.
    delete view;
    shown.view = nullptr;
    commands.publish(&window, std::nullopt, std::nullopt);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(undo->isEnabled());
    // Triggered with the editor already deleted: the action must not reach the model that went
    // with it.
    undo->trigger();
}

TEST(TakeEditorView, PickingATimelineItemSwitchesTheInspectorTabAndClearingKeepsIt) {
    EditorView editor;
    editor.open(EditorView::log());
    InspectorView& inspector = *editor.view->inspector();
    ASSERT_EQ(inspector.tabBar()->count(), 5);
    for (int n = 0; n < 5; ++n) {
        // The enum, the list of tabs and the bar have to keep one order: titles are checked by
        // position here, and further down a tab's enum value is used as its index on the bar.
        EXPECT_EQ(inspector.tabBar()->tabText(n).toStdString(), inspectorTabTitle(allInspectorTabs[n]));
        // Each segment shows its symbol beside the title.
        EXPECT_FALSE(inspector.tabBar()->tabIcon(n).pixmap(16).isNull()) << n;
    }
    EXPECT_EQ(editor.view->tab(), InspectorTab::style);

    editor.view->setTab(InspectorTab::sound);
    struct Case {
        std::optional<TimelineSelection> selection;
        InspectorTab expected;
    };
    // The cases run in this order on one editor. The second clears the selection and expects
    // Camera because the first case chose it, so moving it would change the expected tab.
    const std::vector<Case> cases{
        {TimelineSelection::zoom("z1"), InspectorTab::camera},
        {std::nullopt, InspectorTab::camera},
        {TimelineSelection::speed("s1"), InspectorTab::pacing},
        {TimelineSelection::caption(1), InspectorTab::captions},
    };
    for (const Case& each : cases) {
        // Kept only to compare addresses: clearing the selection must leave the same pane in
        // place, not build a new one.
        QWidget* before = inspector.pane();
        editor.model().setSelection(each.selection);
        EXPECT_EQ(editor.view->tab(), each.expected);
        EXPECT_EQ(inspector.tabBar()->currentIndex(), static_cast<int>(each.expected));
        EXPECT_EQ(inspector.pane()->accessibleName().toStdString(), inspectorTabTitle(each.expected));
        if (!each.selection) {
            EXPECT_EQ(inspector.pane(), before);
        }
    }

    // Hidden, the inspector still follows; choosing a tab on the bar is the window's new tab.
    editor.view->setInspectorShown(false);
    editor.model().setSelection(TimelineSelection::zoom("z2"));
    EXPECT_EQ(editor.view->tab(), InspectorTab::camera);
    editor.view->setInspectorShown(true);
    inspector.tabBar()->setCurrentIndex(static_cast<int>(InspectorTab::style));
    EXPECT_EQ(editor.view->tab(), InspectorTab::style);
}

TEST(TakeEditorView, TheTransportBarFollowsUndoAndPlaybackAndStepsASecond) {
    EditorView editor;
    editor.open(EditorView::log(41300));
    editor.bench.settle();
    TransportBar& bar = *editor.view->transport();
    EXPECT_FALSE(bar.undoButton()->isEnabled());
    EXPECT_FALSE(bar.redoButton()->isEnabled());

    editor.model().setTrim(1000, std::nullopt);
    EXPECT_TRUE(bar.undoButton()->isEnabled());
    EXPECT_EQ(bar.undoButton()->toolTip(), QStringLiteral("Undo Trim"));
    QTest::mouseClick(bar.undoButton(), Qt::LeftButton);
    EXPECT_TRUE(bar.redoButton()->isEnabled());
    EXPECT_EQ(bar.redoButton()->toolTip(), QStringLiteral("Redo Trim"));
    // Lets the plan without the trim come back, so that the total is the full 41.3 s again before
    // the playhead is moved.
    editor.bench.settle();

    editor.model().seekToMs(12345);
    EXPECT_EQ(bar.timeText()->text(), QStringLiteral("0:12.3 / 0:41.3"));
    QTest::mouseClick(bar.playButton(), Qt::LeftButton);
    EXPECT_EQ(bar.playButton()->accessibleName(), QStringLiteral("Pause"));
    // A step also pauses: playback was just started, and the position moves from 12345 to 13345
    // ms. Near the ends it is held: 400 - 1000 gives 0, and 40800 + 1000 gives 41300.
    QTest::mouseClick(bar.forwardButton(), Qt::LeftButton);
    EXPECT_EQ(editor.player().status(), PlayerStatus::paused);
    EXPECT_EQ(bar.playButton()->accessibleName(), QStringLiteral("Play"));
    EXPECT_DOUBLE_EQ(editor.model().playheadMs(), 13345);
    editor.model().seekToMs(400);
    QTest::mouseClick(bar.backButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(editor.model().playheadMs(), 0);
    editor.model().seekToMs(40800);
    QTest::mouseClick(bar.forwardButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(editor.model().playheadMs(), 41300);
    editorScreenshot(bar, "transport");
}

// The time text keeps one width while the playhead runs (no new layout per tick), wide enough for
// any time of the plan: an hour-long take's text shows whole at its end.
TEST(TakeEditorView, TheTransportTimeTextHoldsAnyTimeOfThePlanAtOneWidth) {
    EditorView editor;
    // 3725400 ms is 62 minutes and 5.4 s, and reads 62:05.4, since minutes run on past 60 with no
    // hours part.
    editor.open(EditorView::log(3725400));
    editor.bench.settle();
    QLabel& time = *editor.view->transport()->timeText();
    const int width = time.width();
    for (double at : {0.0, 1234.0, 3725400.0}) {
        editor.model().seekToMs(at);
        // Lets a pending layout run; without it a label about to change its width would still
        // report the old one.
        QApplication::processEvents();
        EXPECT_EQ(time.width(), width) << at;
        EXPECT_GE(width, time.fontMetrics().horizontalAdvance(time.text())) << time.text().toStdString();
    }
    EXPECT_EQ(time.text(), QStringLiteral("62:05.4 / 62:05.4"));
}

TEST(EditorTexts, RawMovieIsOneSafeFileNameInTheTakeFolder) {
    const std::filesystem::path folder = "/library/shop/takes/take-1";
    EXPECT_EQ(rawMoviePath(folder, "raw.mp4"), folder / "raw.mp4");
    // Besides the empty name, these are the two dot names, a climb to another take, an absolute
    // path, which would replace the folder when joined with /, and a name with a folder in it.
    // Each gives an empty path.
    for (const char* unsafe : {"", ".", "..", "../take-2/raw.mp4", "/etc/passwd", "a/b.mp4"}) {
        SCOPED_TRACE(unsafe);
        EXPECT_TRUE(rawMoviePath(folder, unsafe).empty());
    }
}

// Light and dark switched with the editor open: the subtitle, the time and the toolbar's symbols
// follow, as in an editor built so.
TEST(TakeEditorView, FollowsTheAppearanceWhileOpen) {
    std::unique_ptr<EditorView> editor;
    testing::expectFollowsAppearance(
        [&editor]() -> QWidget& {
            // The old editor goes before the new one is built; assigning alone would create the
            // second while the first was still open. The pointer lives outside the lambda, so the
            // returned widget outlasts the call.
            editor.reset();
            editor = std::make_unique<EditorView>();
            editor->open(EditorView::log());
            editor->bench.settle();
            return *editor->view;
        },
        "editor/ready");
}

// Export is filled with the accent and its text reads on it (4.5:1) in light and dark; while the
// take loads it is disabled and looks so.
TEST(TakeEditorView, ExportIsTheProminentButtonWithTheShareSymbol) {
    // Setting the appearance needs the application, which otherwise would first be made by the
    // EditorView inside the loop.
    testing::application();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        applyAppearance(appearance);
        const char* shown = appearance == Appearance::light ? "light" : "dark";
        EditorView editor;
        editor.open(EditorView::log());
        QToolButton* button = editor.view->exportButton();
        const QPalette palette = button->palette();
        testing::settle(*editor.view);
        ASSERT_FALSE(button->isEnabled());
        const QColor disabled = testing::dominantColor(button->grab().toImage());
        // The most frequent colour of the disabled button has to be far from the accent, at least
        // 120, while the enabled one below must be within 4 of it.
        EXPECT_GE(testing::colorDistance(disabled, kit::accentFill(palette)), 120) << shown;
        editor.bench.settle();
        testing::settle(*editor.view);
        ASSERT_TRUE(button->isEnabled());
        const QImage face = button->grab().toImage();
        const QColor fill = testing::dominantColor(face);
        EXPECT_LT(testing::colorDistance(fill, kit::accentFill(palette)), 4) << shown;
        EXPECT_GE(testing::contrastRatio(palette.color(QPalette::HighlightedText), fill), 4.5) << shown;
        // Checks the colour itself, not just that button and helper agree: if both turned grey
        // together, the comparison with accentFill() would still pass.
        EXPECT_GT(fill.blue(), fill.red() + 100) << shown << ": the accent's blue";
        // The text and the share symbol are drawn in the highlighted text's colour.
        int inked = 0;
        // Counts the pixels close to the text colour, since smoothed edges blend into the fill.
        // More than 40 means that something was really drawn on it.
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                inked += testing::colorDistance(face.pixelColor(x, y),
                                                palette.color(QPalette::HighlightedText)) < 30;
        EXPECT_GT(inked, 40) << shown;
        EXPECT_EQ(button->icon().pixmap(16).toImage(),
                  kit::symbolIcon("square.and.arrow.up", palette.color(QPalette::HighlightedText))
                      .pixmap(16)
                      .toImage());
        testing::savePicture(
            *button->parentWidget(),
            std::string("AppViews/editor/toolbar-") + (appearance == Appearance::light ? "light" : "dark"));
    }
    applyAppearance(Appearance::light);
}

}  // namespace
}  // namespace clipmoor
