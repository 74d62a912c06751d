/*
 * Follows a review model through its life against a fake library, player and clock: loading a
 * take, editing it, the delayed save and plan, playback, and release. An edit changes the document
 * at once, then waits for the rebuild delay; after that the document is saved, a plan is made from
 * it, and the player gets a new item. Work sits in queues until the bench runs them, so a test can
 * stop between two stages and look. pump() runs what is queued, while settle() also carries a
 * waiting rebuild through to its end. The fake library records saves and planned documents, and
 * most checks compare those records with what the model shows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "AppModels/editor/EditorFactory.h"
#include "AppModels/player/AudioOutput.h"
#include "EditorFakes.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::EditorBench;
using testing::takeLog;

// The document exists before load() so that a view has something to show: it bears the take id and
// the default style, while presets and pacing stay empty until a load fills them.
TEST(ReviewModelLoading, ANewModelHoldsThePlaceholderDocument) {
    EditorBench bench;
    bench.open("take-9");
    const ReviewModel& model = *bench.model;
    EXPECT_EQ(model.document().takeId, "take-9");
    EXPECT_EQ(model.document().style, RenderStyle{});
    EXPECT_EQ(model.document().style.background, "aurora");
    EXPECT_TRUE(model.document().captions.empty());
    EXPECT_TRUE(model.document().presets.empty());
    EXPECT_FALSE(model.document().pacing);
    EXPECT_TRUE(model.zooms().empty());
    EXPECT_EQ(model.trimRange(), std::make_pair(0.0, 0.0));
    EXPECT_FALSE(model.take());
    EXPECT_FALSE(model.plan());
    EXPECT_EQ(bench.worker.size(), 0u);  // creating it starts nothing
}

// A take that cannot be opened leaves the editor with its error and writes nothing: not for a
// missing take, and above all not over a render.json that exists but cannot be read (a newer
// schema, a damaged file), which a default document would replace at the first save.
TEST(ReviewModelLoading, AFailedLoadReportsAndWritesNothing) {
    struct Case {
        const char* name;
        const char* takeId;
        bool unreadableFile;
        const char* error;
    };
    const Case cases[] = {
        {"missing take", "take-404", false, "No take take-404 in the library (/library)."},
        {"empty id", "", false, "`take_id` is required."},
        {"unreadable render.json", "take-1", true, "render.json has schema_version 9."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBench bench;
        // Only take-1 is in the library, so the first two cases fail on their id and the third on
        // the read error set below.
        bench.media.addTake(takeLog("take-1", 10000));
        if (c.unreadableFile)
            bench.media.takes["take-1"].readError =
                ToolError("unsupported_version", "render.json has schema_version 9.");
        bench.open(c.takeId);
        bench.model->load();
        bench.settle();
        EXPECT_EQ(bench.model->error(), c.error);
        EXPECT_FALSE(bench.model->take());
        EXPECT_FALSE(bench.model->plan());
        bench.model->setTrim(2000, std::nullopt);  // an edit on a take that did not load
        bench.settle();
        // Releasing a model writes an edit that still waits, so the saves are checked after the
        // release as well.
        bench.model.reset();
        bench.pump();
        EXPECT_TRUE(bench.media.saves.empty());
        EXPECT_TRUE(bench.media.planned.empty());
    }
}

// Catches an edit that looks applied on a take whose render.json is damaged (the document changed,
// the swatch showed selected) while nothing could ever be saved, and an editor that stays read-only
// after the file was mended.
TEST(ReviewModelLoading, ADamagedTakeIsReadOnlyAndReportsUntilItReadsAgain) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    const std::string damage =
        "/library/demo/takes/take-1/render.json is damaged: style.background: expected string, found number "
        "(the value is 5).";
    bench.media.takes["take-1"].readError = ToolError("document_damaged", damage);
    bench.open("take-1");
    // An edit accepted at this stage would be made on the placeholder document, not on the one the
    // load brings.
    EXPECT_FALSE(bench.model->editable()) << "read-only while loading";
    bench.model->load();
    bench.settle();
    EXPECT_EQ(bench.model->error(), damage);
    EXPECT_FALSE(bench.model->editable());
    // The whole document is compared after a style, a trim and a pacing edit, so none of these
    // ways in gets round the read-only state.
    const RenderDocument before = bench.model->document();
    bench.model->editStyle("Background", std::nullopt,
                           [](RenderStyle& style) { style.background = "sunset"; });
    bench.model->setTrim(2000, std::nullopt);
    bench.model->setSmartPacing(false);
    EXPECT_EQ(bench.model->document(), before);
    EXPECT_FALSE(bench.undo->canUndo());
    // With nothing to save the flush still returns a valid future, so a caller can wait on it
    // without a special case.
    EXPECT_TRUE(bench.model->flushPendingSave().valid());
    bench.settle();
    EXPECT_TRUE(bench.media.saves.empty());

    // Mended: Try Again loads the take, and edits apply again.
    bench.media.takes["take-1"].readError.reset();
    // A successful retry has to undo all that the failure set: the error goes, the take and a plan
    // arrive, and the model becomes editable.
    bench.model->retry();
    bench.settle();
    ASSERT_TRUE(bench.model->take());
    EXPECT_TRUE(bench.model->editable());
    EXPECT_FALSE(bench.model->error());
    ASSERT_TRUE(bench.model->plan());
    bench.model->editStyle("Background", std::nullopt,
                           [](RenderStyle& style) { style.background = "sunset"; });
    bench.settle();
    ASSERT_EQ(bench.media.saves.size(), 1u);
    EXPECT_EQ(bench.media.saves.back().style.background, "sunset");
}

TEST(ReviewModelLoading, TheFactoryMakesAModelThatStartsNothing) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    // The audio output comes from a callback that captures the bench by reference, so the bench
    // must outlive the factory's use of it.
    const EditorFactory factory({bench.media, bench.main, bench.worker, bench.clock,
                                 [&bench] { return std::make_unique<NullAudioOutput>(bench.clock); }});
    auto model = factory.make("take-1", bench.undo);
    EXPECT_EQ(model->takeId(), "take-1");
    // The player has no item and the worker no task until load(), so making a model costs no
    // background work.
    EXPECT_FALSE(model->player().hasItem());
    EXPECT_EQ(bench.worker.size(), 0u);
    model->load();
    bench.settle();
    // The edit shows up in the bench's own undo manager, which proves that the factory passed on
    // the one given to make().
    model->setSmartPacing(false);
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Smart Pacing");
}

TEST(ReviewModelLoading, EmptyPresetsAreFilledInMemoryOnly) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    // The load puts these presets into the document although none were stored with the take. That
    // filling must not count as an edit, or opening a take would be enough to write its file.
    const std::vector<std::string> defaults{"app_preview_iphone", "x_16x9", "tiktok_9x16"};
    EXPECT_EQ(bench.model->document().presets, defaults);
    EXPECT_EQ(bench.model->selectedPresets(), std::set<std::string>(defaults.begin(), defaults.end()));
    EXPECT_EQ(bench.model->document().pacing, "smart");  // the studio's default document
    ASSERT_TRUE(bench.model->plan());
    EXPECT_FALSE(bench.model->error());
    // Neither the first rebuild nor closing the editor writes a document nobody edited.
    bench.model.reset();
    bench.pump();
    EXPECT_TRUE(bench.media.saves.empty());
}

TEST(ReviewModelLoading, ASecondLoadObservesThePlayerOnce) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    bench.model->load();
    bench.settle();
    // One plan for each of the two loads.
    EXPECT_EQ(bench.media.planned.size(), 2u);
    int notices = 0;
    auto subscription = bench.model->observe([&] { ++notices; });
    bench.player->moveTo(4000);
    EXPECT_EQ(bench.model->playheadMs(), 4000);
    // If the second load had subscribed to the player again, this single move would notify twice.
    EXPECT_EQ(notices, 1);
}

TEST(ReviewModelRebuild, ABurstOfEditsMakesOneSaveAndOnePlanFromTheLast) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    // The load has already made a plan, so the test counts from here.
    const std::size_t plansBefore = bench.media.planned.size();
    // The edits lie 100 ms apart, inside the rebuild delay, so they must share one rebuild. The
    // pumps would run any rebuild that became due in between and so expose a separate one per
    // edit.
    for (const double start : {1000.0, 2000.0, 3000.0}) {
        bench.model->setTrim(start, std::nullopt);
        bench.pump();
        bench.clock.advance(100ms);
        bench.pump();
    }
    bench.settle();
    ASSERT_EQ(bench.media.saves.size(), 1u);
    EXPECT_EQ(bench.media.saves[0].trim, (TimeRange{3000, 10000}));
    ASSERT_EQ(bench.media.planned.size(), plansBefore + 1);
    EXPECT_EQ(bench.media.planned.back().trim, (TimeRange{3000, 10000}));
    // The cut runs from 3000 to 10000, which leaves 7000 ms.
    EXPECT_EQ(bench.model->plan()->durationMs(), 7000);
    EXPECT_FALSE(bench.model->rebuilding());
}

TEST(ReviewModelRebuild, TryAgainRightAfterAnEditPlansWithoutSaving) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    bench.model->setTrim(2000, std::nullopt);
    bench.clock.advance(100ms);
    // This call, made 100 ms into the wait, takes the place of the waiting rebuild; had that one
    // still run, its save would show up after settle(). The argument false leaves out the save,
    // but the plan is made from the edited document in memory.
    bench.model->rebuild(false);
    bench.settle();
    EXPECT_TRUE(bench.media.saves.empty());
    EXPECT_EQ(bench.media.planned.back().trim, (TimeRange{2000, 10000}));
}

TEST(ReviewModelRebuild, AFailedPlanKeepsThePreviousOneUntilTheNextSucceeds) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    // Kept to tell whether the model and the player still hold the very same objects after the
    // failure.
    const auto firstPlan = bench.model->plan();
    const auto firstItem = bench.player->item();
    bench.media.failPlan = true;
    bench.model->setTrim(2000, std::nullopt);
    bench.settle();
    EXPECT_EQ(bench.model->error(), "The recording cannot be read.");
    // The old plan and item stay so that the editor can go on playing while it shows the error.
    EXPECT_EQ(bench.model->plan(), firstPlan);
    EXPECT_EQ(bench.player->item(), firstItem);
    EXPECT_EQ(bench.media.saves.size(), 1u);  // the save came first

    bench.media.failPlan = false;
    // The edit was saved before the plan failed, so planning again without a save is enough.
    bench.model->rebuild(false);
    bench.settle();
    EXPECT_FALSE(bench.model->error());
    EXPECT_NE(bench.model->plan(), firstPlan);
}

TEST(ReviewModelRebuild, AFailedSaveStopsThePlanAndIsWrittenAgainLater) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    const std::size_t plansBefore = bench.media.planned.size();
    bench.media.failSave = true;
    bench.model->setTrim(2000, std::nullopt);
    bench.settle();
    EXPECT_EQ(bench.model->error(), "The disk is full.");
    // The save comes before the plan, and its failure ends the rebuild there.
    EXPECT_EQ(bench.media.planned.size(), plansBefore);
    bench.media.failSave = false;
    // A failed write leaves the edit marked as unsaved, which is why the flush finds something to
    // write without a new edit.
    auto flushed = bench.model->flushPendingSave();
    // The write runs on this thread when the bench is pumped, so calling get() first would wait
    // forever.
    bench.pump();
    flushed.get();
    ASSERT_EQ(bench.media.saves.size(), 1u);
    EXPECT_EQ(bench.media.saves[0].trim, (TimeRange{2000, 10000}));
}

// Back, close and quit within 0.25 s of an edit used to lose it.
TEST(ReviewModelRebuild, ReleasingTheModelWhileARebuildWaitsSavesTheEdit) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    bench.model->setTrim(2000, std::nullopt);
    // Two edits wait here, and the release must write the later state once, not each of them.
    bench.model->setTrim(2500, std::nullopt);
    bench.model.reset();
    bench.settle();
    ASSERT_EQ(bench.media.saves.size(), 1u);
    EXPECT_EQ(bench.media.saves[0].trim, (TimeRange{2500, 10000}));
    // The delayed rebuild must be gone from the clock, since its model no longer exists.
    EXPECT_EQ(bench.clock.pending(), 0u);
    EXPECT_FALSE(bench.undo->canUndo());  // its steps went with it
}

TEST(ReviewModelRebuild, FlushSavesOnlyWhatIsUnsaved) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    bench.model->flushPendingSave().get();  // nothing edited: ready at once
    bench.model->setTrim(2000, std::nullopt);
    auto flushed = bench.model->flushPendingSave();
    bench.pump();
    flushed.get();
    bench.settle();  // the rebuild's own save of the same document follows
    // The document is already saved, so this release must add no write.
    bench.model.reset();
    bench.pump();
    for (const auto& saved : bench.media.saves)
        EXPECT_EQ(saved.trim, (TimeRange{2000, 10000}));
    // The flush and the rebuild account for two saves at most; a third would mean that the release
    // took the edit for unsaved.
    EXPECT_LE(bench.media.saves.size(), 2u);
}

// ---- Playback ----

TEST(ReviewModelPlayback, TheFirstPlanOpensAtItsPosterFrame) {
    struct Case {
        const char* name;
        double lengthMs;
        std::vector<double> cueStarts;
        double posterMs;
    };
    // The poster lies 900 ms after the start of the first caption: 2000 gives 2900. Without
    // captions it is a third of the length, 1500 / 3 = 500. In the last case 2500 + 900 = 3400
    // lies past the end at 3000, so the third applies again and gives 1000.
    const Case cases[] = {
        {"first caption at 2 s", 12000, {2000, 5000}, 2900},
        {"no captions", 1500, {}, 500},
        {"caption late in a short cut", 3000, {2500}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBench bench;
        bench.media.addTake(takeLog("take-1", c.lengthMs));
        for (const double start : c.cueStarts)
            bench.media.cues.push_back(CaptionCue{start, start + 1000, "caption", 1});
        bench.openLoaded();
        // Stops the test before back() is called on an empty list, which is undefined.
        ASSERT_FALSE(bench.player->seeks.empty());
        EXPECT_NEAR(bench.player->seeks.back(), c.posterMs, 1e-9);
        EXPECT_NEAR(bench.model->playheadMs(), c.posterMs, 1e-9);
    }
}

TEST(ReviewModelPlayback, AnEditKeepsThePlayheadUnlessItStandsAtTheStart) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 12000));
    bench.media.cues.push_back(CaptionCue{2000, 3000, "caption", 1});
    bench.openLoaded();
    bench.player->moveTo(7300);
    bench.model->setSmartPacing(false);
    bench.settle();
    // The new plan brings a new item, so the model has to seek back to where the playhead stood.
    EXPECT_EQ(bench.player->seeks.back(), 7300);
    // One replacement came from the load and one from the edit.
    EXPECT_EQ(bench.player->replacements, 2);

    // A playhead 30 ms in still counts as standing at the start, so the next plan opens at its
    // poster frame, 2000 + 900 = 2900.
    bench.player->moveTo(30);
    bench.model->setSmartPacing(true);
    bench.settle();
    EXPECT_EQ(bench.player->seeks.back(), 2900);
}

TEST(ReviewModelPlayback, SeeksAreClampedToThePlan) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 8000));
    bench.open();
    bench.model->seekToMs(4000);  // no plan yet: everything lands at 0
    EXPECT_EQ(bench.model->playheadMs(), 0);
    bench.model->load();
    bench.settle();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double ms;
        double expected;
    };
    // The cases run in order on one model. -5 is raised to 0 and 9000 lowered to the plan's length
    // of 8000; after NaN and infinity the playhead still reads 8000, so neither value ever reaches
    // it.
    for (const auto& c :
         {Case{-5, 0}, Case{3000, 3000}, Case{9000, 8000}, Case{nan, 8000}, Case{inf, 8000}}) {
        SCOPED_TRACE(c.ms);
        bench.model->seekToMs(c.ms);
        EXPECT_EQ(bench.model->playheadMs(), c.expected);
        // The model's playhead and the player's own time must agree after a seek.
        EXPECT_EQ(bench.player->currentTimeMs(), c.expected);
    }
}

TEST(ReviewModelPlayback, RawSeeksLandOnTheNextShownMoment) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    // Kept: raw 1000-3000 and 5000-8000, so the start is trimmed, 3000-5000 cut, 8000- trimmed.
    bench.media.segments =
        std::vector<EditTimeline::Segment>{{1000, 3000, 0, 2000}, {5000, 8000, 2000, 5000}};
    bench.openLoaded();
    struct Case {
        const char* name;
        double rawMs;
        double outMs;
    };
    // Inside a segment the distance from its raw start is added to its output start: raw 6000 is
    // 1000 into the second one, so 2000 + 1000 = 3000. A moment in the trimmed start or in the cut
    // moves on to the start of the next segment, and one past the last segment lands on the end,
    // 5000.
    const Case cases[] = {
        {"inside the first segment", 2000, 1000}, {"in the trimmed start", 400, 0},
        {"inside the cut", 4000, 2000},           {"inside the second segment", 6000, 3000},
        {"past the last segment", 9000, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parks the playhead at a place no case expects, so a seek that did nothing would fail.
        bench.model->seekToMs(100);
        bench.model->seekToRawMs(c.rawMs);
        EXPECT_EQ(bench.model->playheadMs(), c.outMs);
    }
    // The way back: the last case left the playhead at output 5000, the end of the second segment,
    // which is raw 8000.
    EXPECT_EQ(bench.model->rawPlayheadMs(), 8000);
    bench.model->seekToMs(100);
    bench.model->seekToRawMs(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(bench.model->playheadMs(), 100);
}

TEST(ReviewModelPlayback, PlayingNearTheEndStartsOver) {
    struct Case {
        double beforeEndMs;
        double playsFromMs;
    };
    // From 30 ms before the end, at 9970, play restarts at 0; from 60 ms before it, playback goes
    // on from 9940. The limit lies somewhere between the two distances.
    for (const auto& c : {Case{30, 0}, Case{60, 9940}}) {
        SCOPED_TRACE(c.beforeEndMs);
        EditorBench bench;
        bench.media.addTake(takeLog("take-1", 10000));
        bench.openLoaded();
        bench.model->seekToMs(10000 - c.beforeEndMs);
        bench.model->togglePlay();
        EXPECT_EQ(bench.player->status(), PlayerStatus::playing);
        EXPECT_TRUE(bench.model->isPlaying());
        EXPECT_EQ(bench.model->playheadMs(), c.playsFromMs);
        bench.model->togglePlay();
        EXPECT_EQ(bench.player->status(), PlayerStatus::paused);
        EXPECT_FALSE(bench.model->isPlaying());
    }
}

// Play with nothing to play (still loading, or a take that did not load) does nothing: the player
// would otherwise wait and start by itself once a plan came, or never for a take that failed.
TEST(ReviewModelPlayback, PlayWithoutAPlanDoesNothing) {
    for (const char* takeId : {"take-1", "take-404"}) {
        SCOPED_TRACE(takeId);
        EditorBench bench;
        bench.media.addTake(takeLog("take-1", 10000));
        bench.open(takeId);
        bench.model->load();
        // The load is still queued, so even the good take has no plan yet.
        bench.model->togglePlay();
        EXPECT_EQ(bench.player->status(), PlayerStatus::paused);
        bench.settle();
        bench.model->togglePlay();  // a failed load stays without a plan
        // The expected state follows the plan: take-1 has one by now and plays, while take-404
        // stays paused.
        EXPECT_EQ(bench.player->status(), bench.model->plan() ? PlayerStatus::playing : PlayerStatus::paused);
        EXPECT_EQ(bench.model->isPlaying(), bench.model->plan() != nullptr);
    }
}

TEST(ReviewModelPlayback, NothingReachesAReleasedModel) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    bench.model->setTrim(3000, std::nullopt);
    bench.clock.advance(ReviewModel::rebuildDelay);  // the rebuild is on the worker now
    // Two things are still on their way at this point: the worker's answer and the model's
    // observation of the player. Neither may touch the model once it is gone.
    bench.model.reset();
    bench.pump();  // its answer comes back to no model
    // These player notices would call into a destroyed model if its subscription outlived it.
    bench.player->moveTo(5000);
    bench.player->setStatus(PlayerStatus::playing);
    // The one replacement is from the load; the late rebuild must not hand the player another
    // item.
    EXPECT_EQ(bench.player->replacements, 1);
}

}  // namespace
}  // namespace clipmoor
