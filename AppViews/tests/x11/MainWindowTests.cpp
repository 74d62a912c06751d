#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include "AppModelsTestSupport.h"
#include "AppViews/library/LibraryGrid.h"
#include "AppViews/library/LiveBanner.h"
#include "AppViews/library/Sidebar.h"
#include "AppViews/library/TakeListModel.h"
#include "AppViews/main/Appearance.h"
#include "AppViews/main/CommandMenus.h"
#include "AppViews/main/MainWindow.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViewsTestSupport.h"
#include "AppearanceTestSupport.h"
#include "DemoCoreTesting/ManualClock.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using namespace std::chrono;
using testing::takeLog;
using testing::writeProject;
using testing::writeTake;

class RecordingRevealer final : public FileRevealer {
  public:
    void reveal(const std::filesystem::path& path) override { revealed.push_back(path); }
    std::vector<std::filesystem::path> revealed;
};

// One main window over a library in a folder whose name holds a space and "#", on a clock the test
// moves; menus as the app adds them.
class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        testing::application();
        // Pictures compared with goldens must not depend on what an earlier test left behind.
        applyAppearance(Appearance::light);
    }

    testing::TemporaryFolder folder;
    std::filesystem::path root = folder.path() / "My Takes #1";
    ProjectLibrary library{root};
    QtMainExecutor main;
    // Three days after the fixture takes were made (2025-01-31), so the cards read like a real library.
    testing::ManualClock clock{SystemTime(std::chrono::seconds(1738576800))};
    BlockingPool pool{2};
    UserDefaults defaults{folder.path() / "defaults.json"};
    ActivityMonitor activity{defaults, clock};
    ThumbnailCache thumbnails{pool};
    RecordingRevealer revealer;
    AppCommands commands;
    const SiteLinks site = SiteLinks::of("https://clipmoor.example");
    int welcomes = 0;
    std::vector<std::string> editors;
    std::unique_ptr<MainWindow> window;

    void writeFixture() {
        writeProject(library, "shop", "Shop & Co", "2025-02-01T00:00:00Z");
        writeProject(library, "notes", "Notes", "2025-01-01T00:00:00Z");
        TakeLog checkout = takeLog("shop", "take-20250201-100000", "Checkout <b>flow</b>");
        checkout.video = "raw.mp4";
        checkout.durationMs = 2000;
        checkout.renderedEstimateS = 12.4;
        checkout.clean = true;
        checkout.steps.push_back(TakeStep{.index = 0, .caption = "Open the basket", .tMs = 300});
        TakeLog issues = takeLog("shop", "take-20250201-110000", "Search");
        issues.issues.push_back(TakeIssue{"x", "Keyboard covers the <field>"});
        TakeLog notes = takeLog("notes", "take-20250101-090000", "Writing");
        notes.clean = true;
        notes.replayOf = "take-1";
        for (const auto& log : {checkout, issues, notes})
            writeTake(library, log);
        std::filesystem::copy_file(MediaFixturesVideo(),
                                   library.takeDirectory("shop", checkout.takeId) / "raw.mp4");
    }

    static std::filesystem::path MediaFixturesVideo() { return testing::fixture("idx30.mp4"); }

    void open() {
        window = std::make_unique<MainWindow>(MainWindow::Dependencies{
            .services = LibraryWindowServices{.root = root,
                                              .main = main,
                                              .scheduler = clock,
                                              .pool = pool,
                                              .activity = activity,
                                              .thumbnails = thumbnails,
                                              .revealer = revealer,
                                              .site = site,
                                              .reduceMotion = true,
                                              .makeEditor =
                                                  [this](const LibraryItem& item, QWidget* parent) {
                                                      editors.push_back(item.log.takeId);
                                                      auto* page = new QWidget(parent);
                                                      page->setObjectName("editor");
                                                      return TakeEditor{page, std::nullopt};
                                                  },
                                              .makeActivity = {}},
            .commands = commands,
            .defaults = defaults,
            .openWelcome = [this] { ++welcomes; }});
        addCommandMenus(*window, commands);
        window->resize(1240, 780);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        // The selection is drawn in the active colours only once the window has the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        waitLoaded();
    }

    void waitLoaded() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().loaded(); }, 10000));
    }
    LibraryGrid& grid() { return *window->grid(); }
    const TakeListModel& list() { return *static_cast<const TakeListModel*>(grid().cards()->model()); }

    void reloadAndWait() {
        // A reload ends when its result is applied: wait for the pool and the posted apply.
        window->model().reload();
        QTest::qWait(300);
    }

    QAction* menuAction(const QString& text) {
        for (QAction* menu : window->menuBar()->actions())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
        return nullptr;
    }

    void clickSidebarRow(const LibraryModel::Scope& scope) {
        QListWidget* list = window->sidebar()->list();
        QListWidgetItem* row = window->sidebar()->rowFor(scope);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    }

    void clickCard(int row) {
        QListView* cards = grid().cards();
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {},
                          cards->visualRect(cards->model()->index(row, 0)).center());
    }
};

TEST_F(MainWindowTest, EmptyLibraryInvitesAnAgentAndWelcomeOpensUntilOnboardingIsDone) {
    // The view shows the library's path: a fixed one (never made) keeps the picture the same on every run.
    root = "/nonexistent/Clipmoor Takes";
    open();
    EXPECT_EQ(grid().state(), "empty");
    EXPECT_EQ(grid().subtitleLabel()->text(), "0 takes");
    EXPECT_FALSE(grid().sortButton()->isEnabled());
    EXPECT_TRUE(grid().revealButton()->isEnabled());
    EXPECT_EQ(welcomes, 1) << "OnboardingCompleted is unset";
    // The picture first, at the size the window opens with: the window manager answers each resize
    // in its own time, so after a resize to the minimum and back its late answer could still shrink
    // the window for a moment.
    window->resize(1240, 780);
    QTest::qWait(50);
    testing::screenshot(*window, "empty-library");
    QWidget* empty = grid().findChild<QWidget*>(QStringLiteral("emptyLibrary"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(testing::matchesGolden(*empty, "empty-library"));
    auto* setUp = empty->findChild<QPushButton*>(QStringLiteral("setUpAgent"));
    ASSERT_NE(setUp, nullptr);
    EXPECT_TRUE(testing::looksProminent(*setUp));

    EXPECT_GE(window->minimumSize().width(), 960);
    window->resize(400, 300);
    EXPECT_GE(window->width(), 960);
    EXPECT_GE(window->height(), 600);

    defaults.set("OnboardingCompleted", JSONValue(true));
    window->hide();
    window->show();
    EXPECT_EQ(welcomes, 1);
}

TEST_F(MainWindowTest, CardsSidebarSearchAndSortFollowTheLibrary) {
    writeFixture();
    open();
    ASSERT_EQ(grid().state(), "cards");
    EXPECT_EQ(grid().titleLabel()->text(), "All Takes");
    EXPECT_EQ(grid().subtitleLabel()->text(), "3 takes");
    EXPECT_EQ(grid().cards()->model()->rowCount(), 3);
    // The frame of the take with a recording arrives from the pool and is drawn.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (int row = 0; row < 3; ++row)
                if (!grid()
                         .cards()
                         ->model()
                         ->index(row, 0)
                         .data(TakeListModel::frameRole)
                         .value<QImage>()
                         .isNull())
                    return true;
            return false;
        },
        10000));
    QTest::qWait(100);
    // Three cards fit: no scroll bar and no empty trough beside them.
    EXPECT_FALSE(grid().cards()->verticalScrollBar()->isVisible()) << "a scroll bar with nothing to scroll";
    testing::screenshot(*window, "library-cards");
    // The first column of cards starts where the title does.
    const QRect firstCard = grid().cards()->visualRect(grid().cards()->model()->index(0, 0));
    EXPECT_NEAR(grid().cards()->viewport()->mapTo(&grid(), firstCard.topLeft()).x(),
                grid().titleLabel()->mapTo(&grid(), QPoint()).x(), 1);
    testing::screenshot(*window->sidebar(), "sidebar");
    EXPECT_TRUE(testing::matchesGolden(*window->sidebar(), "sidebar"));

    // The card under the pointer takes the hover look; leaving the cards gives it back.
    QListView* cards = grid().cards();
    const QModelIndex first = cards->model()->index(0, 0);
    QTest::mouseMove(cards->viewport(), cards->visualRect(first).center());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return grid().hover().hovered() == list().itemAt(0)->log.takeId; }, 5000));
    EXPECT_DOUBLE_EQ(grid().hover().amount(list().itemAt(0)->log.takeId), 1.0) << "motion is reduced";
    testing::screenshot(*window, "card-hover");
    QTest::mouseMove(grid().searchField());
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid().hover().hovered().empty(); }, 5000));

    // Each card is an accessible item; agent-written text reaches tooltips escaped.
    const QModelIndex checkout = grid().cards()->model()->index(1, 0);
    EXPECT_TRUE(
        checkout.data(Qt::AccessibleTextRole).toString().startsWith("Checkout <b>flow</b>, Shop & Co"));
    // The length chip reads as words: 12.4 s is "About 12 seconds", as assistive technology sees it.
    QAccessibleInterface* cardList = QAccessible::queryAccessibleInterface(grid().cards());
    ASSERT_NE(cardList, nullptr);
    QStringList cardNames;
    for (int child = 0; child < cardList->childCount(); ++child)
        cardNames << cardList->child(child)->text(QAccessible::Name);
    EXPECT_TRUE(cardNames.contains(checkout.data(Qt::AccessibleTextRole).toString()))
        << cardNames.join(" | ").toStdString();
    EXPECT_TRUE(checkout.data(Qt::AccessibleTextRole).toString().endsWith(", About 12 seconds"));
    EXPECT_EQ(checkout.data(Qt::AccessibleDescriptionRole).toString(), "Opens the take editor");
    EXPECT_EQ(grid().cards()->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
              "Keyboard covers the &lt;field&gt;");

    // The project's name is shown as written, never as markup.
    QListWidgetItem* shop = window->sidebar()->rowFor(LibraryModel::OneProject{"shop"});
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->text(), "Shop & Co");

    clickSidebarRow(LibraryModel::OneProject{"shop"});
    EXPECT_EQ(window->model().scope(), LibraryModel::Scope(LibraryModel::OneProject{"shop"}));
    EXPECT_EQ(grid().titleLabel()->text(), "Shop & Co");
    EXPECT_EQ(grid().subtitleLabel()->text(), "2 takes");

    QTest::keyClicks(grid().searchField(), "  BASKET");
    EXPECT_EQ(grid().subtitleLabel()->text(), "1 take");
    grid().searchField()->clear();
    QTest::keyClicks(grid().searchField(), "zebra");
    EXPECT_EQ(grid().state(), "noResults");
    EXPECT_EQ(grid().subtitleLabel()->text(), "0 takes");
    EXPECT_TRUE(grid().sortButton()->isEnabled());
    testing::screenshot(*window, "no-results");
    grid().searchField()->clear();

    for (QAction* action : grid().sortButton()->menu()->actions())
        if (action->text() == "Title")
            action->trigger();
    EXPECT_EQ(window->model().sort(), LibraryModel::Sort::title);
    EXPECT_EQ(grid().cards()->model()->index(0, 0).data().toString(), "Checkout <b>flow</b>");

    clickSidebarRow(LibraryModel::AllTakes{});
    EXPECT_EQ(window->model().scope(), LibraryModel::Scope(LibraryModel::AllTakes{}));
    QTest::mouseClick(grid().revealButton(), Qt::LeftButton);
    ASSERT_EQ(revealer.revealed.size(), 1u);
    EXPECT_EQ(revealer.revealed[0], root);
}

// A project without takes shows the placeholder of a search without results; a blank search quotes
// nothing, and the quoted search is the text the filter used.
TEST_F(MainWindowTest, AnEmptyProjectQuotesNoBlankSearch) {
    writeFixture();
    writeProject(library, "drafts", "Drafts", "2025-03-01T00:00:00Z");
    defaults.set("OnboardingCompleted", JSONValue(true));
    open();
    clickSidebarRow(LibraryModel::OneProject{"drafts"});
    ASSERT_EQ(grid().state(), "noResults");
    QWidget* placeholder = grid().findChild<QWidget*>(QStringLiteral("noResults"));
    ASSERT_NE(placeholder, nullptr);
    const auto shows = [placeholder](const QString& text) {
        for (const QLabel* label : placeholder->findChildren<QLabel*>())
            if (label->text() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(shows("No Results"));
    QTest::keyClicks(grid().searchField(), "   ");
    EXPECT_EQ(grid().state(), "noResults");
    EXPECT_TRUE(shows("No Results"));
    QTest::keyClicks(grid().searchField(), "zebra ");
    EXPECT_TRUE(shows(QString::fromUtf8("No Results for \u201Czebra\u201D")));
}

TEST_F(MainWindowTest, OpeningATakeBackAndReloadThroughTheMenus) {
    writeFixture();
    defaults.set("OnboardingCompleted", JSONValue(true));
    open();
    ASSERT_TRUE(menuAction("Reload Library")->isEnabled());
    EXPECT_FALSE(menuAction("Back to Library")->isEnabled());
    EXPECT_FALSE(menuAction("Play / Pause")->isEnabled());

    window->model().setSort(LibraryModel::Sort::newest);
    clickCard(0);
    EXPECT_EQ(window->openTakeId(), std::optional<std::string>("take-20250201-110000"));
    EXPECT_EQ(window->detail(), "editor");
    EXPECT_TRUE(menuAction("Back to Library")->isEnabled());

    QTest::keyClick(window.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(window->openTakeId(), std::nullopt);
    EXPECT_EQ(window->detail(), "library");
    EXPECT_FALSE(menuAction("Back to Library")->isEnabled());

    // Opening the same take again makes a new editor.
    clickCard(0);
    EXPECT_EQ(editors.size(), 2u);

    // The take's folder goes away outside the app: after Ctrl+R the editor turns into the notice.
    std::filesystem::remove_all(library.takeDirectory("shop", "take-20250201-110000"));
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->detail() == "gone"; }, 10000));
    testing::screenshot(*window, "take-gone");
    clickSidebarRow(LibraryModel::OneProject{"notes"});
    EXPECT_EQ(window->openTakeId(), std::nullopt) << "another scope closes the take";
}

// A card asks for its frame again when its take changed, and a frame that could not be made is tried
// again when its card shows again: back from a take, or scrolled back into view.
TEST_F(MainWindowTest, CardsAskForTheirFramesAgain) {
    writeFixture();
    // Takes enough to scroll, none with its recording yet.
    for (int n = 0; n < 9; ++n) {
        TakeLog log = takeLog("notes", "take-2024010" + std::to_string(n + 1) + "-090000",
                              "Older " + std::to_string(n));
        log.createdAt = "2024-01-0" + std::to_string(n + 1) + "T09:00:00Z";
        writeTake(library, log);
    }
    defaults.set("OnboardingCompleted", JSONValue(true));
    open();
    const auto rowOf = [&](const std::string& id) {
        for (int row = 0; row < list().rowCount(); ++row)
            if (list().itemAt(row)->log.takeId == id)
                return row;
        return -1;
    };
    const auto frameOf = [&](const std::string& id) {
        return list().index(rowOf(id)).data(TakeListModel::frameRole).value<QImage>();
    };
    const auto styledOf = [&](const std::string& id) {
        return list().index(rowOf(id)).data(TakeListModel::styledRole).toBool();
    };
    const std::string checkout = "take-20250201-100000";
    const std::string search = "take-20250201-110000";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frameOf(checkout).isNull(); }, 10000));
    EXPECT_FALSE(styledOf(checkout)) << "a frame of the raw recording";
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().frameAnswered(rowOf(search)); }, 10000));
    EXPECT_TRUE(frameOf(search).isNull()) << "its recording is missing";

    // The recording turns up: after a visit to a take, the card shows its frame.
    std::filesystem::copy_file(MediaFixturesVideo(), library.takeDirectory("shop", search) / "raw.mov");
    clickCard(rowOf(checkout));
    ASSERT_EQ(window->detail(), "editor");
    QTest::keyClick(window.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frameOf(search).isNull(); }, 10000));

    // An export is written: after a reload the card shows the finished look (a frame 2.5 s in).
    const auto exports = library.takeDirectory("shop", checkout) / "exports";
    std::filesystem::create_directories(exports);
    std::filesystem::copy_file(
        testing::madeOnce("export-3s.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=30:duration=3",
                                            "-c:v", "libx264", "-pix_fmt", "yuv420p"}),
        exports / "checkout-16x9.mp4");
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return styledOf(checkout) && !frameOf(checkout).isNull(); }, 10000));

    // The oldest card, scrolled to, fails; its recording comes while it is out of view; scrolled
    // back, it shows the frame.
    const std::string oldest = "take-20240101-090000";
    QScrollBar* scroll = grid().cards()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    grid().cards()->scrollTo(list().index(rowOf(oldest)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().frameAnswered(rowOf(oldest)); }, 10000));
    EXPECT_TRUE(frameOf(oldest).isNull());
    scroll->setValue(0);
    ASSERT_FALSE(grid()
                     .cards()
                     ->visualRect(list().index(rowOf(oldest)))
                     .intersects(grid().cards()->viewport()->rect()));
    std::filesystem::copy_file(MediaFixturesVideo(), library.takeDirectory("notes", oldest) / "raw.mov");
    grid().cards()->scrollTo(list().index(rowOf(oldest)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frameOf(oldest).isNull(); }, 10000));

    // Twelve cards scroll: the bar shows, and the cards lie beside it, none under it.
    testing::settle(*window);
    EXPECT_TRUE(scroll->isVisible());
    for (int row = 0; row < list().rowCount(); ++row)
        EXPECT_LE(grid().cards()->visualRect(list().index(row)).right(), grid().cards()->viewport()->width())
            << row;

    // "Writing" has no recording: back at the top its card tries again and fails. Its recording
    // comes; the notes project chosen in the sidebar puts its card on screen anew, and it shows it.
    const std::string writing = "take-20250101-090000";
    scroll->setValue(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().frameAnswered(rowOf(writing)); }, 10000));
    EXPECT_TRUE(frameOf(writing).isNull());
    std::filesystem::copy_file(MediaFixturesVideo(), library.takeDirectory("notes", writing) / "raw.mov");
    clickSidebarRow(LibraryModel::OneProject{"notes"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frameOf(writing).isNull(); }, 10000))
        << "a scope switch tries a failed frame again";
}

TEST_F(MainWindowTest, BannerWhileFilmingAndOneStopForTwoClicks) {
    writeFixture();
    defaults.set("OnboardingCompleted", JSONValue(true));
    int stops = 0;
    std::function<void()> finish;
    activity.setStopTake([&](std::function<void()> done) {
        ++stops;
        finish = done;
    });
    open();
    EXPECT_EQ(grid().banner(), nullptr);
    auto call = [&](const std::string& tool, const std::string& arguments, const std::string& result = "{}") {
        activity.record(ToolActivity{ToolActivity::Kind::started, tool, JSONValue::parse(arguments), {}, {}});
        activity.record(ToolActivity{
            ToolActivity::Kind::finished, tool, JSONValue::parse(arguments), JSONValue::parse(result), {}});
    };
    call("start_take", R"({"title": "Checkout & pay"})");
    ASSERT_NE(grid().banner(), nullptr);
    EXPECT_EQ(grid().banner()->titleLabel()->text(), "Filming \u201CCheckout & pay\u201D");
    EXPECT_EQ(grid().banner()->stepLabel()->text(), "Getting ready\u2026");
    call("tap", R"({"caption": "Tap <i>Pay</i>"})");
    EXPECT_EQ(grid().banner()->stepLabel()->text(), "Tap <i>Pay</i>");
    EXPECT_EQ(window->sidebar()->footer()->status().title, "Agent is filming");
    testing::screenshot(*window, "live-banner");
    EXPECT_TRUE(testing::matchesGolden(*grid().banner(), "banner"));

    QTest::mouseClick(grid().banner()->stopButton(), Qt::LeftButton);
    QTest::mouseClick(grid().banner()->stopButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(grid().banner()->stopButton()->isEnabled());
    finish();
    EXPECT_TRUE(grid().banner()->stopButton()->isEnabled());

    // The agent finishes the take: the banner goes and the library is read again.
    TakeLog fresh = takeLog("shop", "take-20250201-120000", "Fresh");
    writeTake(library, fresh);
    call("end_take", "{}", R"({"take_id": "take-20250201-120000"})");
    EXPECT_EQ(grid().banner(), nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->model().item("take-20250201-120000") != nullptr; }, 10000));

    QTest::qWait(10);
    clock.advance(seconds(599));
    EXPECT_EQ(window->sidebar()->footer()->status().title, "Agent connected");
    clock.advance(seconds(1));
    EXPECT_EQ(window->sidebar()->footer()->status().title, "No agent connected");
}

// An import the agent finishes lists its take as a filmed one would, without Reload Library. The
// activity's last take stays the filmed one.
TEST_F(MainWindowTest, AnImportEndedIsListedWithoutAReload) {
    writeFixture();
    defaults.set("OnboardingCompleted", JSONValue(true));
    open();
    const std::string imported = "take-20250201-130000";
    writeTake(library, takeLog("shop", imported, "Imported"));
    const JSONValue arguments = JSONValue::parse(R"({"path": "/tmp/demo.mov"})");
    activity.record(ToolActivity{ToolActivity::Kind::started, "import_video", arguments, {}, {}});
    activity.record(ToolActivity{ToolActivity::Kind::finished,
                                 "import_video",
                                 arguments,
                                 JSONValue::parse(R"({"take_id": "take-20250201-130000"})"),
                                 {}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().item(imported) != nullptr; }, 10000));
    EXPECT_FALSE(activity.lastTake().has_value());
}

// From the activity page with a project selected: the scope returns to all takes (which empties
// the path), and only then the take opens.
TEST_F(MainWindowTest, OpeningFromTheActivityPageShowsAllTakesThenTheTake) {
    writeFixture();
    defaults.set("OnboardingCompleted", JSONValue(true));
    open();
    window->model().setScope(LibraryModel::OneProject{"notes"});
    window->openFromActivity("take-20250201-100000");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->openTakeId().has_value(); }, 5000));
    EXPECT_EQ(window->model().scope(), LibraryModel::Scope(LibraryModel::AllTakes{}));
    EXPECT_EQ(*window->openTakeId(), "take-20250201-100000");
    EXPECT_EQ(window->detail(), "editor");
}

TEST(LibraryLoadingView, TellsAboutTheFolderAfterFourSeconds) {
    testing::application();
    testing::ManualClock clock;
    LibraryLoadingView view("/media/slow disk/Clipmoor", clock);
    // The size of the main window's detail area, where the view lives.
    view.resize(640, 420);
    view.show();
    clock.advance(milliseconds(3999));
    EXPECT_FALSE(view.slow());
    clock.advance(milliseconds(1));
    EXPECT_TRUE(view.slow());
    testing::screenshot(view, "library-loading-slow");
}

TEST_F(MainWindowTest, ShowFromTheBannerSelectsTheActivityPage) {
    defaults.set("OnboardingCompleted", JSONValue(true));
    open();
    activity.record(ToolActivity{ToolActivity::Kind::finished,
                                 "start_take",
                                 JSONValue::parse(R"({"title":"t"})"),
                                 JSONValue::parse("{}"),
                                 {}});
    ASSERT_NE(grid().banner(), nullptr);
    QTest::mouseClick(grid().banner()->showButton(), Qt::LeftButton);
    EXPECT_EQ(window->detail(), "activity");
    EXPECT_TRUE(window->sidebar()->rowFor(LibraryModel::ActivityPage{})->isSelected());
}

// Light and dark switched with the window open: "0 takes", the sidebar's hint and the empty
// library's texts follow, as in a window built so.
TEST_F(MainWindowTest, EmptyLibraryFollowsTheAppearanceWhileOpen) {
    root = "/nonexistent/Clipmoor Takes";
    testing::expectFollowsAppearance(
        [this]() -> QWidget& {
            window.reset();
            open();
            return *window;
        },
        "library/empty-library");
}

TEST_F(MainWindowTest, LibraryCardsFollowTheAppearanceWhileOpen) {
    writeFixture();
    testing::expectFollowsAppearance(
        [this]() -> QWidget& {
            window.reset();
            open();
            // Both pictures show the frame of the take with a recording, which arrives from the pool.
            const auto framed = [&] {
                for (int row = 0; row < 3; ++row)
                    if (!list().index(row, 0).data(TakeListModel::frameRole).value<QImage>().isNull())
                        return true;
                return false;
            };
            EXPECT_TRUE(QTest::qWaitFor(framed, 10000));
            return *window;
        },
        "library/library-cards");
}

}  // namespace
}  // namespace clipmoor
