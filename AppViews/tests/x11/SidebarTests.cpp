#include <gtest/gtest.h>

#include <QAccessible>
#include <QListWidget>

#include "AppModelsTestSupport.h"
#include "AppViews/library/Sidebar.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViewsTestSupport.h"
#include "DemoCoreTesting/ManualClock.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using testing::takeLog;
using testing::writeProject;
using testing::writeTake;

// A row's own mark: a row made again would not carry it.
constexpr int markRole = Qt::UserRole + 50;

// What the list announced to assistive technology: rows added, removed or the whole list reset,
// and rows whose data changed.
struct Announcements {
    int rowsMadeOrRemoved = 0;
    int rowsChanged = 0;
};

// Counts the list's announcements while it lives, with the accessibility events switched on as a
// desktop session with the accessibility bus has them.
class AnnouncementCounter {
  public:
    explicit AnnouncementCounter(QListWidget& list) : wasActive_(QAccessible::isActive()) {
        watched = &list;
        counted = {};
        previous_ = QAccessible::installUpdateHandler(&AnnouncementCounter::count);
        QAccessible::setActive(true);
    }
    ~AnnouncementCounter() {
        QAccessible::installUpdateHandler(previous_);
        QAccessible::setActive(wasActive_);
        watched = nullptr;
    }
    const Announcements& announced() const { return counted; }
    void reset() { counted = {}; }

  private:
    static void count(QAccessibleEvent* event) {
        if (event->type() != QAccessible::TableModelChanged || event->object() != watched)
            return;
        const auto change = static_cast<QAccessibleTableModelChangeEvent*>(event)->modelChangeType();
        if (change == QAccessibleTableModelChangeEvent::DataChanged)
            ++counted.rowsChanged;
        else
            ++counted.rowsMadeOrRemoved;
    }

    static inline QObject* watched = nullptr;
    static inline Announcements counted;
    bool wasActive_;
    QAccessible::UpdateHandler previous_ = nullptr;
};

JSONValue with(std::string key, JSONValue value) {
    return JSONValue::object({{std::move(key), std::move(value)}});
}

// A sidebar over a library of two projects with three takes, and the activity monitor the agent's
// calls reach.
class SidebarTest : public ::testing::Test {
  protected:
    SidebarTest() {
        writeProject(library, "shop", "Shop", "2025-02-01T00:00:00Z");
        writeProject(library, "notes", "Notes", "2025-01-01T00:00:00Z");
        writeTake(library, takeLog("shop", "take-20250201-100000", "Checkout"));
        writeTake(library, takeLog("shop", "take-20250201-110000", "Search"));
        writeTake(library, takeLog("notes", "take-20250101-090000", "Writing"));
        sidebar.resize(220, 400);
        sidebar.show();
        reloadAndWait(3);
    }

    // Made first: the sidebar below is a widget.
    QApplication& application = testing::application();
    testing::TemporaryFolder folder;
    ProjectLibrary library{folder.path() / "library"};
    QtMainExecutor main;
    testing::ManualClock clock{SystemTime(std::chrono::seconds(1738576800))};
    BlockingPool pool{1};
    UserDefaults defaults{folder.path() / "defaults.json"};
    ActivityMonitor activity{defaults, clock};
    LibraryModel model{library, main, pool};
    Sidebar sidebar{model, activity, clock, [] {}};

    void reloadAndWait(std::size_t takes) {
        model.reload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.loaded() && model.items().size() == takes; }, 10000));
    }

    QString badge(const LibraryModel::Scope& scope) const {
        QListWidgetItem* row = sidebar.rowFor(scope);
        return row ? row->data(Qt::UserRole + 2).toString() : QStringLiteral("<no row>");
    }

    void markRows() {
        for (int row = 0; row < sidebar.list()->count(); ++row)
            sidebar.list()->item(row)->setData(markRole, row);
    }
    // Every row still the one that was marked.
    bool rowsKept() const {
        for (int row = 0; row < sidebar.list()->count(); ++row)
            if (sidebar.list()->item(row)->data(markRole) != QVariant(row))
                return false;
        return true;
    }
};

TEST_F(SidebarTest, AnAgentsCallsChangeOnlyTheActivityRowInPlace) {
    markRows();
    AnnouncementCounter counter(*sidebar.list());
    activity.record(
        {ToolActivity::Kind::finished, "start_take", with("title", "Checkout"), JSONValue::Object{}, {}});
    EXPECT_EQ(badge(LibraryModel::ActivityPage{}), "Live");
    testing::screenshot(sidebar, "sidebar-filming");
    // Sixty calls of a take: each one changes the monitor, none changes a row.
    counter.reset();
    for (int step = 0; step < 30; ++step) {
        activity.record({ToolActivity::Kind::started, "tap", JSONValue::Object{}, {}, {}});
        activity.record({ToolActivity::Kind::finished,
                         "tap",
                         with("caption", "Step " + std::to_string(step)),
                         JSONValue::Object{},
                         {}});
    }
    EXPECT_EQ(counter.announced().rowsMadeOrRemoved, 0);
    EXPECT_EQ(counter.announced().rowsChanged, 0);
    activity.record(
        {ToolActivity::Kind::finished, "end_take", JSONValue::Object{}, with("take_id", "t1"), {}});
    EXPECT_EQ(badge(LibraryModel::ActivityPage{}), "");
    EXPECT_EQ(counter.announced().rowsMadeOrRemoved, 0);
    EXPECT_LE(counter.announced().rowsChanged, 2) << "the Activity row's symbol and badge";
    EXPECT_TRUE(rowsKept());
    EXPECT_TRUE(sidebar.rowFor(LibraryModel::AllTakes{})->isSelected());
}

TEST_F(SidebarTest, ACountChangesItsBadgeInPlaceAndANewProjectAddsItsRow) {
    EXPECT_EQ(badge(LibraryModel::AllTakes{}), "3");
    EXPECT_EQ(badge(LibraryModel::OneProject{"shop"}), "2");
    EXPECT_EQ(badge(LibraryModel::OneProject{"notes"}), "1");
    markRows();
    {
        AnnouncementCounter counter(*sidebar.list());
        writeTake(library, takeLog("shop", "take-20250202-100000", "Refund"));
        reloadAndWait(4);
        EXPECT_EQ(badge(LibraryModel::AllTakes{}), "4");
        EXPECT_EQ(badge(LibraryModel::OneProject{"shop"}), "3");
        EXPECT_EQ(badge(LibraryModel::OneProject{"notes"}), "1");
        EXPECT_EQ(counter.announced().rowsMadeOrRemoved, 0);
        EXPECT_TRUE(rowsKept());

        // Choosing a scope and searching change the highlight only.
        model.setScope(LibraryModel::OneProject{"notes"});
        model.setSearch("refund");
        EXPECT_TRUE(sidebar.rowFor(LibraryModel::OneProject{"notes"})->isSelected());
        EXPECT_EQ(counter.announced().rowsMadeOrRemoved, 0);
        EXPECT_TRUE(rowsKept());
    }

    // A project the library did not list before is a new row.
    writeProject(library, "maps", "Maps", "2025-03-01T00:00:00Z");
    writeTake(library, takeLog("maps", "take-20250301-100000", "Route"));
    reloadAndWait(5);
    EXPECT_EQ(badge(LibraryModel::OneProject{"maps"}), "1");
    EXPECT_EQ(badge(LibraryModel::AllTakes{}), "5");
    EXPECT_TRUE(sidebar.rowFor(LibraryModel::OneProject{"notes"})->isSelected());
}

}  // namespace
}  // namespace clipmoor
