/*
 * Runs LibraryModel against a real library written into a temporary folder. A test writes projects
 * and takes to disk, asks for a reload and then runs the main queue by hand; a reading shows in
 * the model only once its queued task has run. The fixture's reload() does both steps, while the
 * tests about overlapping reloads and a closed window call the model directly to act between them.
 * The expected lists check order as well as content, since the model's sorting is part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "AppModels/library/LibraryModel.h"
#include "AppModelsTestSupport.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/documents/RenderDocument.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using testing::takeLog;
using testing::writeProject;
using testing::writeTake;

// Keeps the order of the pointers given, so comparing the result also checks the sorting.
std::vector<std::string> ids(const std::vector<const LibraryItem*>& items) {
    std::vector<std::string> out;
    for (const auto* item : items)
        out.push_back(item->log.takeId);
    return out;
}

class LibraryModelTest : public ::testing::Test {
  protected:
    // The order of these members matters. The library's path is built from the folder, so the
    // folder must come first; destruction runs the other way, so the pool goes before the queue,
    // the library and the folder.
    testing::TemporaryFolder folder;
    ProjectLibrary library{folder.path() / "library"};
    testing::QueuedMain main;
    BlockingPool pool{2};

    // Runs reload() to its applied end.
    void reload(LibraryModel& model) {
        model.reload();
        // A failed ASSERT in a helper leaves just the helper. The test that called it goes on with
        // the model as it was.
        ASSERT_TRUE(main.runNext());
    }

    // Two projects: "shop" (newer, three takes) and "notes" (one take).
    void writeFixture() {
        // The id and the display name differ on purpose of the checks: counts and scopes go by
        // "shop", while the search and the subtitle use "Shop App". The later date puts this
        // project first in the list.
        writeProject(library, "shop", "Shop App", "2025-02-01T00:00:00Z");
        writeProject(library, "notes", "Notes", "2025-01-01T00:00:00Z");
        TakeLog reel = takeLog("shop", "take-20250201-100000", "Demo Reel");
        reel.renderedEstimateS = 12.3;
        TakeLog ten = takeLog("shop", "take-20250201-110000", "Take 10");
        ten.renderedEstimateS = 9;
        // One step with a caption and one without, so the search has to cope with a step that has
        // no text.
        ten.steps.push_back(TakeStep{.index = 0, .caption = "Open the basket"});
        ten.steps.push_back(TakeStep{.index = 1});
        TakeLog two = takeLog("shop", "take-20250201-110000-2", "Take 2");
        // A date that cannot be read must not cost the take its place: it is listed with no
        // created time.
        two.createdAt = "not a date";
        TakeLog notes = takeLog("notes", "take-20250101-090000", "Writing");
        // The same moment as the others' 09:15Z, written with a time-zone offset.
        notes.createdAt = "2025-01-31T10:15:00+01:00";
        for (const auto& log : {reel, ten, two, notes})
            writeTake(library, log);
    }
};

// The "library" folder is never created here. A missing root counts as a finished reading with no
// projects, and loaded() is what tells that apart from a library not read yet.
TEST_F(LibraryModelTest, MissingRootLoadsAsAnEmptyLibrary) {
    LibraryModel model(library, main, pool);
    EXPECT_FALSE(model.loaded());
    reload(model);
    EXPECT_TRUE(model.loaded());
    EXPECT_TRUE(model.projects().empty());
    EXPECT_TRUE(model.items().empty());
    EXPECT_EQ(model.scopeTitle(), "All Takes");
}

TEST_F(LibraryModelTest, ItemsStandByProjectThenTakeIdDescending) {
    writeFixture();
    LibraryModel model(library, main, pool);
    reload(model);
    ASSERT_EQ(model.projects().size(), 2u);
    std::vector<std::string> listed;
    for (const auto& item : model.items())
        listed.push_back(item.log.takeId);
    // Project order comes first, then the take id compared as text, highest first.
    // "take-20250201-110000-2" extends "take-20250201-110000", so it is the greater of the two and
    // leads.
    EXPECT_EQ(listed, (std::vector<std::string>{"take-20250201-110000-2", "take-20250201-110000",
                                                "take-20250201-100000", "take-20250101-090000"}));
    const LibraryItem* reel = model.item("take-20250201-100000");
    ASSERT_NE(reel, nullptr);
    EXPECT_EQ(reel->projectName, "Shop App");
    // Two spellings of one moment: 10:15 at +01:00 is 09:15 in UTC, so both takes must give the
    // same time point.
    const std::chrono::system_clock::time_point expected = *parseISO8601("2025-01-31T09:15:00Z");
    EXPECT_EQ(reel->created, expected) << "written with Z";
    EXPECT_EQ(model.item("take-20250101-090000")->created, expected) << "written with +01:00";
    EXPECT_FALSE(model.item("take-20250201-110000-2")->created.has_value());
    EXPECT_EQ(model.item("take-19990101-000000"), nullptr);
    // Counts go by the exact project id. "Shop" matches neither the id "shop" nor counts as part
    // of the name "Shop App".
    EXPECT_EQ(model.count("shop"), 3);
    EXPECT_EQ(model.count("Shop"), 0);
}

TEST_F(LibraryModelTest, VisibleItemsFollowScopeSearchAndSort) {
    writeFixture();
    LibraryModel model(library, main, pool);
    reload(model);
    using Sort = LibraryModel::Sort;
    // Created times cannot give the expected newest and oldest orders, as three takes share one
    // moment and the fourth has none; the ids do. By title, "Demo Reel" comes before "Take 2",
    // which comes before "Take 10" because 2 is less than 10. By length, 12.3 s comes before 9 s,
    // and the take given no length here is last.
    struct Case {
        const char* name;
        LibraryModel::Scope scope;
        std::string search;
        Sort sort;
        std::vector<std::string> expected;
    } cases[] = {
        {"newest: the second take of a second first",
         LibraryModel::AllTakes{},
         "",
         Sort::newest,
         {"take-20250201-110000-2", "take-20250201-110000", "take-20250201-100000", "take-20250101-090000"}},
        {"oldest",
         LibraryModel::AllTakes{},
         "",
         Sort::oldest,
         {"take-20250101-090000", "take-20250201-100000", "take-20250201-110000", "take-20250201-110000-2"}},
        {"title: digits by value",
         LibraryModel::OneProject{"shop"},
         "",
         Sort::title,
         {"take-20250201-100000", "take-20250201-110000-2", "take-20250201-110000"}},
        {"length: longest first",
         LibraryModel::OneProject{"shop"},
         "",
         Sort::length,
         {"take-20250201-100000", "take-20250201-110000", "take-20250201-110000-2"}},
        {"surrounding spaces and tabs, any case",
         LibraryModel::AllTakes{},
         "  REEL\t",
         Sort::newest,
         {"take-20250201-100000"}},
        {"only spaces: no filter",
         LibraryModel::OneProject{"notes"},
         "   ",
         Sort::newest,
         {"take-20250101-090000"}},
        {"a step caption", LibraryModel::AllTakes{}, "basket", Sort::newest, {"take-20250201-110000"}},
        {"a project's display name",
         LibraryModel::AllTakes{},
         "shop app",
         Sort::oldest,
         {"take-20250201-100000", "take-20250201-110000", "take-20250201-110000-2"}},
        {"activity keeps every take",
         LibraryModel::ActivityPage{},
         "",
         Sort::newest,
         {"take-20250201-110000-2", "take-20250201-110000", "take-20250201-100000", "take-20250101-090000"}},
        {"nothing matches", LibraryModel::AllTakes{}, "zebra", Sort::newest, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One model serves all cases and keeps its settings between them, so each case has to set
        // scope, search and sort.
        model.setScope(c.scope);
        model.setSearch(c.search);
        model.setSort(c.sort);
        EXPECT_EQ(ids(model.visibleItems()), c.expected);
    }
    // The last case left the search at "zebra", which hides every take.
    EXPECT_EQ(model.count("shop"), 3) << "the count ignores the search";
}

TEST_F(LibraryModelTest, EqualTitlesKeepTheirListOrder) {
    writeProject(library, "app", "App", "2025-01-01T00:00:00Z");
    // The titles differ only in case and must compare as equal. The list order, highest id first,
    // then decides, so the sort has to be stable; a comparison that minded case would put "Same"
    // first and reverse the result.
    writeTake(library, takeLog("app", "take-20250101-090000", "Same"));
    writeTake(library, takeLog("app", "take-20250101-100000", "same"));
    LibraryModel model(library, main, pool);
    reload(model);
    model.setSort(LibraryModel::Sort::title);
    EXPECT_EQ(ids(model.visibleItems()),
              (std::vector<std::string>{"take-20250101-100000", "take-20250101-090000"}));
}

TEST_F(LibraryModelTest, BackgroundAndExportsFromTheTakeFolder) {
    writeProject(library, "app", "App", "2025-01-01T00:00:00Z");
    const TakeLog styled = takeLog("app", "take-20250101-090000", "styled");
    const TakeLog newer = takeLog("app", "take-20250101-090001", "newer schema");
    const TakeLog none = takeLog("app", "take-20250101-090002", "no render.json");
    const TakeLog hidden = takeLog("app", "take-20250101-090003", "hidden export");
    for (const auto& log : {styled, newer, none, hidden})
        writeTake(library, log);
    RenderDocument document;
    document.style.background = "graphite";
    DocumentCoding::writeJSON(document, library.renderURL("app", styled.takeId));
    // The document still says "graphite", but with schema version 5 it is not used. The take falls
    // back to "aurora", the same background as a take that has no render.json.
    document.schemaVersion = SchemaVersion{5};
    DocumentCoding::writeJSON(document, library.renderURL("app", newer.takeId));
    std::filesystem::create_directories(library.exportsDirectory("app", hidden.takeId));
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the reload. A lone hidden file is enough for the take to count as exported.
    std::ofstream(library.exportsDirectory("app", hidden.takeId) / ".DS_Store") << "x";
    // The folder exists but holds nothing, which has to read the same as no exports folder.
    std::filesystem::create_directories(library.exportsDirectory("app", none.takeId));

    LibraryModel model(library, main, pool);
    reload(model);
    EXPECT_EQ(model.item(styled.takeId)->background, "graphite");
    EXPECT_EQ(model.item(newer.takeId)->background, "aurora");
    EXPECT_EQ(model.item(none.takeId)->background, "aurora");
    EXPECT_TRUE(model.item(hidden.takeId)->exported);
    EXPECT_FALSE(model.item(none.takeId)->exported) << "an empty exports folder";
    EXPECT_FALSE(model.item(styled.takeId)->exported) << "no exports folder";
}

// One bad take (a take_id that is no path component, or a log copied under another take's folder)
// must neither empty the library nor make the card read another take's files.
TEST_F(LibraryModelTest, TakesWhoseLogNamesAnotherFolderAreLeftOut) {
    writeProject(library, "app", "App", "2025-01-01T00:00:00Z");
    writeTake(library, takeLog("app", "take-20250101-090000", "good"));
    // Written straight to a folder chosen here, so that the folder's name and the take_id inside
    // the log can disagree.
    DocumentCoding::writeJSON(takeLog("app", "../x", "escape"),
                              library.takeDirectory("app", "take-20250101-090001") / "events.json");
    // Were this copy accepted, two items would share one take id, and a lookup by id could not
    // tell them apart.
    DocumentCoding::writeJSON(takeLog("app", "take-20250101-090000", "copy"),
                              library.takeDirectory("app", "take-20250101-090002") / "events.json");
    LibraryModel model(library, main, pool);
    reload(model);
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].log.title, "good");
}

// Catches a card that read "1500000000000000:00": a log whose length is beyond any take (or beyond
// what can be written back) is damaged, and left out like any log that does not read.
TEST_F(LibraryModelTest, TakesOfImpossibleLengthsAreLeftOut) {
    writeProject(library, "app", "App", "2025-01-01T00:00:00Z");
    TakeLog good = takeLog("app", "take-20250101-090000", "good");
    // One hour has to be kept and 1e9 s left out, so the limit lies somewhere between. A lower
    // limit that dropped this take would fail the size check below.
    good.renderedEstimateS = 3600;
    writeTake(library, good);
    for (const auto& [id, seconds] :
         {std::pair{"take-20250101-090001", 1e300}, std::pair{"take-20250101-090002", 1e9}}) {
        TakeLog huge = takeLog("app", id, "huge");
        huge.renderedEstimateS = seconds;
        writeTake(library, huge);
    }
    LibraryModel model(library, main, pool);
    reload(model);
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].log.title, "good");
}

TEST_F(LibraryModelTest, ScopeOfAVanishedProjectReturnsToAllTakes) {
    writeFixture();
    LibraryModel model(library, main, pool);
    reload(model);
    model.setScope(LibraryModel::OneProject{"notes"});
    EXPECT_EQ(model.scopeTitle(), "Notes");
    // The model learns of the removal from the next reload; until then its scope still names the
    // project.
    std::filesystem::remove_all(library.root() / "notes");
    int told = 0;
    // Observing starts after setScope(), so what is counted comes from the reload alone.
    const auto subscription = model.observe([&] { ++told; });
    reload(model);
    EXPECT_EQ(model.scope(), LibraryModel::Scope(LibraryModel::AllTakes{}));
    // At least one notice is required, not an exact number, so the list and the scope may be
    // announced together or apart.
    EXPECT_GT(told, 0);
    EXPECT_EQ(model.item("take-20250101-090000"), nullptr);
}

TEST_F(LibraryModelTest, AnUnchangedLibraryNotifiesNobody) {
    writeFixture();
    LibraryModel model(library, main, pool);
    // The first reading changes the model and would notify, so it is done before the observer is
    // added.
    reload(model);
    int told = 0;
    const auto subscription = model.observe([&] { ++told; });
    reload(model);
    // Both values are the ones the model starts with, so the setters have to compare before they
    // notify.
    model.setSort(LibraryModel::Sort::newest);
    model.setScope(LibraryModel::AllTakes{});
    EXPECT_EQ(told, 0);
}

// Reloads asked for while one runs wait for it; only the latest request's reading is applied, so a
// reading that started before the last change never replaces a newer one.
TEST_F(LibraryModelTest, OverlappingReloadsApplyOnlyTheLatestReading) {
    writeProject(library, "app", "App", "2025-01-01T00:00:00Z");
    writeTake(library, takeLog("app", "take-20250101-090000", "first"));
    LibraryModel model(library, main, pool);
    model.reload();
    // Written after the first reading was asked for, so that reading may or may not have seen it.
    // Only a reading started later is sure to hold both takes.
    writeTake(library, takeLog("app", "take-20250101-090001", "second"));
    model.reload();
    model.reload();
    ASSERT_TRUE(main.runNext());  // the first reading ends: dropped, one more starts
    EXPECT_FALSE(model.loaded());
    EXPECT_TRUE(model.items().empty());
    ASSERT_TRUE(main.runNext());
    EXPECT_TRUE(model.loaded());
    EXPECT_EQ(model.items().size(), 2u);
    // Three requests led to two readings: the two made while the first ran share one. A task still
    // queued here would mean that each request got its own.
    EXPECT_EQ(main.pending(), 0u);
}

TEST_F(LibraryModelTest, AClosedWindowDropsItsReading) {
    writeFixture();
    // Held by pointer so that the model can be destroyed while its reading is still under way.
    auto model = std::make_unique<LibraryModel>(library, main, pool);
    // Not the fixture's reload(), which would also run the queued task and leave nothing for the
    // closed model to drop.
    model->reload();
    model.reset();
    EXPECT_TRUE(main.runNext());  // runs and does nothing
}

}  // namespace
}  // namespace clipmoor
