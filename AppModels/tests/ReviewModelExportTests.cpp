// The editor's export on fakes: what gets ticked, what a run asks of the media in which order, what
// each failure leaves behind, telemetry, and the document after a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "EditorFakes.h"

namespace clipmoor::testing {
namespace {

using namespace std::chrono_literals;
using Style = StillComposer::Style;

// Starts from one fixed take and changes only its target, so results that differ between two such
// logs come from the kind or the device. The device is optional because the Mac case has none.
TakeLog targetedLog(TargetKind kind, std::optional<std::string> device) {
    TakeLog log = takeLog("take-1", 20000, {1000, 5000});
    log.target.kind = kind;
    log.target.device = std::move(device);
    return log;
}

// Builds a sorted set: duplicates collapse and the order written at the call is lost. Expected run
// orders are therefore given as vectors, never through this helper.
std::set<std::string> ids(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

// Keeps the order of the files, so comparing the result with a vector checks the order of the
// exports as well as which ones were made.
std::vector<std::string> presetsOf(const std::vector<ExportedFile>& files) {
    std::vector<std::string> out;
    for (const auto& file : files)
        out.push_back(file.preset);
    return out;
}

// The same for stills, which come in a type of their own; the order is kept here too.
std::vector<std::string> stillsOf(const std::vector<MediaStudio::StillFile>& files) {
    std::vector<std::string> out;
    for (const auto& file : files)
        out.push_back(file.preset);
    return out;
}

// Clears first, so whatever was ticked before, by an earlier case or by the model itself, cannot
// slip into the run. Ids pass through unfiltered, which lets tests hand the model ids it does not
// know.
void tickOn(ReviewModel& model, const std::set<std::string>& presets, const std::set<std::string>& stills) {
    model.clearExportSelection();
    for (const auto& id : presets)
        model.setPreset(id, true);
    for (const auto& id : stills)
        model.setStill(id, true);
}

// Fixture around one bench, whose queues stand still until a test pumps them, so a test can look
// at the model between two steps. The subscription is declared after the bench and is thus
// destroyed before it, while what it observes can still be there.
class ReviewModelExportTest : public ::testing::Test {
  protected:
    // The take has to be in the fake media before the editor opens on it. The observer is added
    // only after loading, so changes made while loading do not count.
    void openTake(const TakeLog& log = targetedLog(TargetKind::ios, "iPhone 16")) {
        bench.media.addTake(log);
        bench.openLoaded();
        subscription =
            bench.model->observe([this] { exportingSeen = exportingSeen || bench.model->exporting(); });
    }
    void tick(const std::set<std::string>& presets, const std::set<std::string>& stills) {
        tickOn(*bench.model, presets, stills);
    }
    std::filesystem::path exportsFolder() const { return "/library/demo/takes/take-1/exports"; }

    EditorBench bench;
    Observers::Subscription subscription;
    // Latches to true on the first notification that finds the model exporting and stays so. A run
    // that starts and ends within one pump is still noticed, but a test with several runs has to
    // reset it by hand.
    bool exportingSeen = false;
};

// Unknown ids must count as nothing ticked. Each set is used for both videos and stills, and the
// run must end before it starts: no exporting state, no README and no telemetry, rather than an
// empty run.
TEST_F(ReviewModelExportTest, NothingKnownTickedStartsNothing) {
    openTake();
    for (const auto& presets : {ids({}), ids({"no_such_preset", "app_store"})}) {
        tick(presets, presets);
        bench.model->runExport();
        bench.pump();
        EXPECT_FALSE(exportingSeen);
        EXPECT_TRUE(bench.media.exportedFrom.empty());
        EXPECT_TRUE(bench.media.stillRequests.empty());
        EXPECT_TRUE(bench.media.readmes.empty());
        EXPECT_FALSE(bench.model->readme());
        EXPECT_TRUE(bench.telemetry.events.empty());
    }
}

TEST_F(ReviewModelExportTest, RunsVideosThenStillsThenReadmeInTableOrder) {
    struct Case {
        const char* name;
        std::set<std::string> presets;
        std::set<std::string> stills;
        std::vector<std::string> videosExported;
        std::vector<std::string> stillsMade;
    };
    // The last case tells table order from set order: sorted as a set, readme_gif comes before
    // x_16x9, yet x_16x9 must be exported first. The other two mix in unknown ids, which must be
    // dropped without stopping the known ones.
    const std::vector<Case> cases{
        {"videos only",
         ids({"tiktok_9x16", "app_preview_iphone", "unknown"}),
         {},
         {"app_preview_iphone", "tiktok_9x16"},
         {}},
        {"stills only",
         {},
         ids({"x_card", "appstore_screenshot_iphone_63", "nope"}),
         {},
         {"appstore_screenshot_iphone_63", "x_card"}},
        {"both", ids({"readme_gif", "x_16x9"}), ids({"og_image"}), {"x_16x9", "readme_gif"}, {"og_image"}},
    };
    openTake();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one bench and its records pile up, so the number of still requests is
        // taken before the run and compared as a difference: one more when stills are ticked, none
        // otherwise.
        const std::size_t stillCalls = bench.media.stillRequests.size();
        tick(c.presets, c.stills);
        exportingSeen = false;
        bench.model->runExport();
        // The flag is up as soon as runExport returns, before any queued work has run; a second
        // call can rely on it.
        EXPECT_TRUE(bench.model->exporting());
        bench.pump();
        EXPECT_TRUE(exportingSeen);
        EXPECT_FALSE(bench.model->exporting());
        EXPECT_FALSE(bench.model->error());
        EXPECT_EQ(presetsOf(bench.model->exported()), c.videosExported);
        EXPECT_EQ(stillsOf(bench.model->exportedStills()), c.stillsMade);
        // Stills go to the take's exports/screenshots, only when some are ticked.
        EXPECT_EQ(bench.media.stillRequests.size(), stillCalls + (c.stillsMade.empty() ? 0 : 1));
        if (!c.stillsMade.empty()) {
            EXPECT_EQ(bench.media.stillFolders.back(), exportsFolder() / "screenshots");
        }
        // A README is written for each of the three mixes, stills alone included, with zero for
        // the kind that was not made. The assertion comes first because back() on an empty vector
        // is undefined.
        ASSERT_FALSE(bench.media.readmes.empty());
        EXPECT_EQ(bench.media.readmes.back().folder, exportsFolder());
        EXPECT_EQ(bench.media.readmes.back().videos, c.videosExported.size());
        EXPECT_EQ(bench.media.readmes.back().stills, c.stillsMade.size());
        EXPECT_EQ(bench.model->readme(), exportsFolder() / "README.md");
        for (const auto& id : c.videosExported)
            EXPECT_EQ(bench.model->exportProgress().at(id), 1.0);
    }
}

TEST_F(ReviewModelExportTest, TelemetryPerVideoFromTheAppAndTheFirstSuccessMarked) {
    openTake();
    // Only stills: no event, yet the first success is used up.
    tick({}, ids({"og_image"}));
    bench.model->runExport();
    bench.pump();
    EXPECT_TRUE(bench.telemetry.events.empty());

    // A video the validator turns down is still an exported video: the run goes on to the next
    // one, and its event says success with validator_failed set.
    bench.media.rejected = {"x_16x9"};
    tick(ids({"x_16x9", "tiktok_9x16"}), {});
    bench.model->runExport();
    bench.pump();
    // One event per video in table order, so x_16x9 comes before tiktok_9x16 although the set
    // sorts them the other way round. The two references below depend on this count.
    ASSERT_EQ(bench.telemetry.events.size(), 2u);
    const auto& rejected = bench.telemetry.events[0];
    const auto& good = bench.telemetry.events[1];
    EXPECT_EQ(rejected.name, "export");
    EXPECT_EQ(rejected.properties.at("preset"), JSONValue("x_16x9"));
    EXPECT_EQ(rejected.properties.at("validator_failed"), JSONValue(true));
    EXPECT_EQ(good.properties.at("validator_failed"), JSONValue(false));
    for (const auto& event : bench.telemetry.events) {
        EXPECT_EQ(event.properties.at("source"), JSONValue("app"));
        EXPECT_EQ(event.properties.at("success"), JSONValue(true));
        EXPECT_EQ(event.properties.at("is_first"), JSONValue(false));  // the stills-only run was first
        // On success the key is left out altogether, not sent empty.
        EXPECT_FALSE(event.properties.contains("error_code"));
    }
}

// Counterpart to the test above: with no earlier successful run, the video's event carries the
// first mark.
TEST_F(ReviewModelExportTest, AFirstSuccessfulVideoExportIsFirst) {
    openTake();
    tick(ids({"x_16x9"}), {});
    bench.model->runExport();
    bench.pump();
    ASSERT_EQ(bench.telemetry.events.size(), 1u);
    EXPECT_EQ(bench.telemetry.events[0].properties.at("is_first"), JSONValue(true));
}

TEST_F(ReviewModelExportTest, AFailureEndsTheRunAndKeepsWhatEarlierPhasesMade) {
    struct Case {
        const char* name;
        // A pointer to member lets the table pick which switch of the fake is thrown, so one test
        // body serves all three phases.
        bool FakeEditorMedia::*fail;
        std::string hint;
        std::string code;
        bool newVideos;
        bool newStills;
    };
    // The two flags follow from the phase order of videos, stills, README. A failure in stills
    // leaves new videos but old stills; a failure in the README comes after both, so both are new.
    const std::vector<Case> cases{
        {"videos", &FakeEditorMedia::failExport, "The encoder stopped.", "export_failed", false, false},
        {"stills", &FakeEditorMedia::failStills, "The take has no frames.", "bad_request", true, false},
        {"readme", &FakeEditorMedia::failReadme,
         "exports/README.md was not written by Clipmoor; it is left as it is.", "conflict", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bench for each case, since the thrown switch and the files of the last run would
        // otherwise carry over.
        EditorBench local;
        local.media.addTake(targetedLog(TargetKind::ios, "iPhone 16"));
        local.openLoaded();
        ReviewModel& model = *local.model;
        // A previous good run.
        tickOn(model, ids({"x_16x9"}), ids({"og_image"}));
        model.runExport();
        local.pump();
        const auto previousReadme = model.readme();
        ASSERT_TRUE(previousReadme);
        // Taken before the failing run. The new preset is expected at the end of the list even
        // when the videos themselves fail, because the document learns it before the first phase.
        std::vector<std::string> presetsAfter = model.document().presets;
        presetsAfter.push_back("tiktok_9x16");  // learned as the run starts

        tickOn(model, ids({"tiktok_9x16"}), ids({"x_card"}));
        local.media.*c.fail = true;
        // Drops the event of the good run, so that the count below covers the failing run alone.
        local.telemetry.events.clear();
        model.runExport();
        local.pump();
        EXPECT_FALSE(model.exporting());
        EXPECT_EQ(model.error(), c.hint);
        EXPECT_EQ(model.readme(), previousReadme);
        EXPECT_EQ(presetsOf(model.exported()),
                  std::vector<std::string>{c.newVideos ? "tiktok_9x16" : "x_16x9"});
        EXPECT_EQ(stillsOf(model.exportedStills()),
                  std::vector<std::string>{c.newStills ? "x_card" : "og_image"});
        EXPECT_EQ(model.document().presets, presetsAfter);  // not reloaded
        // A failed run sends exactly one event, the failure. In the stills and readme cases the
        // video was made, yet no success is reported for it.
        ASSERT_EQ(local.telemetry.events.size(), 1u);
        const auto& event = local.telemetry.events[0];
        EXPECT_EQ(event.properties.at("success"), JSONValue(false));
        EXPECT_EQ(event.properties.at("is_first"), JSONValue(false));
        EXPECT_EQ(event.properties.at("error_code"), JSONValue(c.code));
    }
}

// Both calls come before the pump, so the second finds the first still waiting in the queues. It
// must be dropped, not queued: one export and one event remain.
TEST_F(ReviewModelExportTest, ASecondExportWhileOneRunsIsIgnored) {
    openTake();
    tick(ids({"x_16x9"}), {});
    bench.model->runExport();
    bench.model->runExport();
    bench.pump();
    EXPECT_EQ(bench.media.exportedFrom.size(), 1u);
    EXPECT_EQ(bench.telemetry.events.size(), 1u);
    EXPECT_FALSE(bench.model->exporting());
}

TEST_F(ReviewModelExportTest, ProgressReportedAfterTheEndStillLands) {
    openTake();
    tick(ids({"x_16x9"}), {});
    bench.model->runExport();
    bench.pump();
    ASSERT_FALSE(bench.model->exporting());
    ASSERT_TRUE(bench.media.lastProgress);
    // The fake has kept the run's progress callback, so it can be called after the run is over.
    // The value replaces the finished one, 1.0 becoming 0.75, and must not bring the exporting
    // state back.
    bench.media.lastProgress("x_16x9", 0.75);  // an encoder thread's report, late
    bench.pump();
    EXPECT_EQ(bench.model->exportProgress().at("x_16x9"), 0.75);
    EXPECT_FALSE(bench.model->exporting());
}

// ---- Sets ----

TEST_F(ReviewModelExportTest, ReadyMadeSetsFollowTheTakesTarget) {
    struct Case {
        const char* name;
        TakeLog log;
        std::set<std::string> presets;
        std::set<std::string> stills;
    };
    // The device name decides between iPhone and iPad, as both have the same target kind; the Mac
    // is told by its kind alone.
    const std::vector<Case> cases{
        {"iPhone", targetedLog(TargetKind::ios, "iPhone 16"), ids({"app_preview_iphone"}),
         ids({"appstore_screenshot_iphone_63", "appstore_screenshot_iphone_69"})},
        {"iPad", targetedLog(TargetKind::ios, "iPad Pro 13-inch"), ids({"app_preview_ipad"}),
         ids({"appstore_screenshot_ipad_13"})},
        {"Mac", targetedLog(TargetKind::macos, std::nullopt), ids({"app_preview_mac"}),
         ids({"appstore_screenshot_mac"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBench local;
        local.media.addTake(c.log);
        local.openLoaded();
        local.model->clearExportSelection();
        local.model->selectSet(ExportSet::appStore);
        EXPECT_EQ(local.model->selectedPresets(), c.presets);
        EXPECT_EQ(local.model->selectedStills(), c.stills);
        local.model->selectSet(ExportSet::appStore);  // twice: nothing more
        EXPECT_EQ(local.model->selectedPresets(), c.presets);
        EXPECT_EQ(local.model->selectedStills(), c.stills);
        // App Store stills offered are those of the target; launch and social ones always.
        for (const auto& preset : local.model->stillPresets()) {
            if (preset.group == ScreenshotPreset::Group::appStore) {
                EXPECT_TRUE(preset.fits(c.log.target)) << preset.id;
            }
        }
        // Checks that nothing is missing from the offer, which the loop above cannot see: all
        // launch and social presets plus the App Store ones that fit the target, and no more.
        EXPECT_EQ(local.model->stillPresets().size(),
                  ScreenshotPreset::launch().size() + ScreenshotPreset::social().size() +
                      std::ranges::count_if(ScreenshotPreset::appStore(),
                                            [&](const auto& preset) { return preset.fits(c.log.target); }));
    }
}

TEST_F(ReviewModelExportTest, LaunchKitAddsToWhatIsTickedAndSurvivesAFailingStillList) {
    openTake();
    bench.model->clearExportSelection();
    bench.model->selectSet(ExportSet::appStore);
    bench.model->selectSet(ExportSet::launchKit);
    // The union of both sets: app_preview_iphone stays from the App Store set and the launch kit
    // adds the other four.
    EXPECT_EQ(bench.model->selectedPresets(),
              ids({"app_preview_iphone", "youtube_16x9", "x_16x9", "tiktok_9x16", "linkedin_16x9"}));
    std::set<std::string> stills = ids({"appstore_screenshot_iphone_63", "appstore_screenshot_iphone_69"});
    for (const auto& preset : ScreenshotPreset::launch())
        stills.insert(preset.id);
    for (const auto& preset : ScreenshotPreset::social())
        stills.insert(preset.id);
    EXPECT_EQ(bench.model->selectedStills(), stills);

    bench.model->clearExportSelection();
    bench.media.failStillSets = true;
    bench.model->selectSet(ExportSet::launchKit);
    // The same four videos, now without app_preview_iphone. The failing still list costs only the
    // stills; the videos are ticked all the same.
    EXPECT_EQ(bench.model->selectedPresets().size(), 4u);
    EXPECT_TRUE(bench.model->selectedStills().empty());
}

// ---- Still previews ----

TEST_F(ReviewModelExportTest, PreviewsRenderOnceEachAndAgainAfterAStyleChange) {
    openTake();
    const auto offered = bench.model->stillPresets();
    bench.media.failThumbnails = {"og_image"};
    bench.model->loadStillPreviews();
    bench.pump();
    // Each offered preset is asked for once, the failing one and the icon included; one failure
    // does not stop the rest.
    EXPECT_EQ(bench.media.thumbnails.size(), offered.size());
    for (const auto& preset : offered) {
        const bool expected = preset.layout != ScreenshotPreset::Layout::icon && preset.id != "og_image";
        EXPECT_EQ(bench.model->stillPreviews().contains(preset.id), expected) << preset.id;
    }
    // Reopening the sheet renders only what is missing (the icon and the failed one).
    bench.media.thumbnails.clear();
    bench.model->loadStillPreviews();
    bench.pump();
    EXPECT_EQ(bench.media.thumbnails.size(), 2u);

    // The same style again still renders every preview again, in that style.
    bench.media.thumbnails.clear();
    bench.model->setStillStyle(Style::raw);
    // The old previews go at once, before any new one is rendered, so none is shown in a style
    // that is no longer chosen.
    EXPECT_TRUE(bench.model->stillPreviews().empty());
    bench.pump();
    EXPECT_EQ(bench.media.thumbnails.size(), offered.size());
    bench.media.thumbnails.clear();
    bench.model->setStillStyle(Style::marketing);
    bench.pump();
    EXPECT_TRUE(std::ranges::all_of(bench.media.thumbnails,
                                    [](const auto& t) { return t.second == Style::marketing; }));
    EXPECT_EQ(bench.model->stillStyle(), Style::marketing);
}

TEST_F(ReviewModelExportTest, AStyleChangeDuringALoadRendersEachPreviewOnceInTheNewStyle) {
    openTake();
    const auto offered = bench.model->stillPresets();
    bench.model->loadStillPreviews();
    bench.model->loadStillPreviews();  // the sheet shown twice: still one load
    ASSERT_TRUE(bench.worker.runOne());
    // Nothing more is waiting on the worker, which shows two things: the second load added no
    // work, and previews are asked for one at a time, the next only after the main queue has taken
    // the last answer.
    ASSERT_TRUE(bench.worker.runOne() == false);
    ASSERT_TRUE(bench.main.runOne());    // the first raw preview is in
    ASSERT_TRUE(bench.worker.runOne());  // the second is made, its answer not yet back
    bench.model->setStillStyle(Style::marketing);
    bench.pump();
    // Counts marketing renders by id. As many ids as presets offered, each with a count of one,
    // means that none was skipped and none made twice, even though the change fell in the middle
    // of a load.
    std::map<std::string, int> marketing;
    for (const auto& [id, style] : bench.media.thumbnails)
        if (style == Style::marketing)
            ++marketing[id];
    EXPECT_EQ(marketing.size(), offered.size());
    EXPECT_TRUE(std::ranges::all_of(marketing, [](const auto& made) { return made.second == 1; }));
    // Two raw ones were asked for before the change, none after.
    EXPECT_EQ(bench.media.thumbnails.size(), offered.size() + 2);
}

TEST_F(ReviewModelExportTest, StillsAreMadeInTheChosenStyle) {
    openTake();
    bench.model->setStillStyle(Style::marketing);
    tick({}, ids({"appstore_screenshot_iphone_63"}));
    bench.model->runExport();
    bench.pump();
    ASSERT_EQ(bench.media.stillRequests.size(), 1u);
    EXPECT_EQ(bench.media.stillRequests[0].style, Style::marketing);
}

// ---- The document around a run ----

TEST_F(ReviewModelExportTest, AnEditJustBeforeExportIsWrittenBeforeTheVideosArePlanned) {
    openTake();
    tick(ids({"x_16x9"}), {});
    bench.model->setSmartPacing(false);
    bench.clock.advance(100ms);  // the rebuild still waits
    bench.model->runExport();
    bench.pump();
    // The document recorded here is the one the videos were planned from. It already holds the
    // edit although its delay had not run out, so the export itself has to write what is pending
    // first.
    ASSERT_EQ(bench.media.exportedFrom.size(), 1u);
    EXPECT_EQ(bench.media.exportedFrom[0].pacing, "off");
}

TEST_F(ReviewModelExportTest, AFailedSaveEndsTheRunWithItsHint) {
    openTake();
    tick(ids({"x_16x9"}), {});
    bench.model->setSmartPacing(false);
    bench.media.failSave = true;
    bench.model->runExport();
    bench.pump();
    // The save comes before the videos, so a failed one means that none is started. The failure is
    // reported like that of any later phase, with a hint and one event.
    EXPECT_TRUE(bench.media.exportedFrom.empty());
    EXPECT_FALSE(bench.model->exporting());
    EXPECT_EQ(bench.model->error(), "The disk is full.");
    ASSERT_EQ(bench.telemetry.events.size(), 1u);
    EXPECT_EQ(bench.telemetry.events[0].properties.at("error_code"), JSONValue("disk_full"));
    // The edit is still owed to the file: closing the editor writes it once the disk takes it.
    bench.media.failSave = false;
    // Destroying the model is what closes the editor. The write it leaves behind runs in the pump,
    // after the model is gone.
    bench.model.reset();
    bench.pump();
    EXPECT_EQ(bench.media.takes.at("take-1").file->pacing, "off");
}

TEST_F(ReviewModelExportTest, AnEditDuringTheRunSurvivesInMemoryAndOnDisk) {
    openTake();
    tick(ids({"tiktok_9x16", "x_16x9"}), {});
    bench.model->runExport();
    ASSERT_TRUE(bench.worker.runOne());  // nothing to save: straight to the runner
    bench.model->setSmartPacing(false);  // while the videos are written
    ASSERT_TRUE(bench.runner.runOne());
    // Drains the main queue alone, so the end of the run reaches the model while the clock stands
    // still; settle() below then lets the edit get to the file.
    while (bench.main.runOne()) {
    }
    EXPECT_FALSE(bench.model->exporting());
    EXPECT_EQ(bench.model->document().pacing, "off");
    // Table order again, not the sorted order of the ticks. The run's presets and the edit's
    // pacing must both be there, so neither side may overwrite the document as a whole.
    const std::vector<std::string> exportedIds{"x_16x9", "tiktok_9x16"};
    EXPECT_EQ(bench.model->document().presets, exportedIds);
    EXPECT_TRUE(bench.model->document().redactAuto);
    bench.settle();
    const RenderDocument& file = *bench.media.takes.at("take-1").file;
    EXPECT_EQ(file.pacing, "off");
    EXPECT_EQ(file.presets, exportedIds);
    EXPECT_TRUE(file.redactAuto);
    // The merge registered no undo step of its own: the pacing edit is the one step.
    EXPECT_EQ(bench.undo->undoActionName(), "Smart Pacing");
    bench.undo->undo();
    // One undo empties the stack. Had the run registered a step for the presets it learned,
    // another would be left here.
    EXPECT_FALSE(bench.undo->canUndo());
}

}  // namespace
}  // namespace clipmoor::testing
