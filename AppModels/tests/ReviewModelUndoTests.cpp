/*
 * Drives a review model on a fake editor bench and checks what its edits leave on the undo stack,
 * in the document and among the saves. Each test registers a take, opens it, edits it, then reads
 * the menu titles or walks the stack. Whether keyed edits merge depends on the bench's clock, so
 * the tests move it by hand, and they call settle before they look at the saves. The two tests at
 * the end check how a caption look or a card with nothing in it is stored.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "EditorFakes.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::EditorBench;
using testing::takeLog;

// One edit of the run below: wait, then apply.
struct Step {
    // The gap since the previous edit, not the time since the run began: gaps of 0, 0.6 and 0.6
    // put the edits at 0, 0.6 and 1.2 s.
    double afterSeconds;
    std::string action;
    // An edit without a key makes a step of its own, even right after one with the same action
    // name.
    std::optional<std::string> key;
};

// Each edit moves the trim start by 100 ms so that every one changes the document.
int stepsAfter(EditorBench& bench, const std::vector<Step>& steps) {
    // Three edits set 1100, 1200 and 1300, all well below the fixed end at 9000 ms.
    double start = 1000;
    for (const auto& step : steps) {
        bench.clock.advance(std::chrono::duration<double>(step.afterSeconds));
        start += 100;
        bench.model->edit(step.action, step.key, [&](RenderDocument& d) { d.trim = TimeRange{start, 9000}; });
    }
    // Undoing until nothing is left counts the steps and also rewinds the document, which the
    // caller compares with its state before the run.
    int count = 0;
    while (bench.undo->canUndo()) {
        bench.undo->undo();
        ++count;
    }
    return count;
}

TEST(ReviewModelUndo, KeyedEditsLessThanASecondApartMakeOneStep) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int undoSteps;
    };
    // The limit holds between neighbours: three edits spanning 1.2 s merge because each gap is 0.6
    // s, while a gap of exactly 1.0 s splits. An edit without a key ends the run, so the keyed
    // edits on either side of it stay apart although only 0.2 s lie between them.
    const Case cases[] = {
        {"trim at 0, 0.6, 1.2 s", {{0, "Trim", "trim"}, {0.6, "Trim", "trim"}, {0.6, "Trim", "trim"}}, 1},
        {"exactly 1.0 s apart", {{0, "Trim", "trim"}, {1.0, "Trim", "trim"}}, 2},
        {"keyed, none, keyed", {{0, "Trim", "trim"}, {0.1, "Trim", std::nullopt}, {0.1, "Trim", "trim"}}, 3},
        {"two keys", {{0, "Trim", "trim"}, {0.1, "Fade In", "fade-in"}}, 2},
        {"no keys", {{0, "Loop Music", std::nullopt}, {0.1, "Loop Music", std::nullopt}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case, so that no steps or clock time carry over from the one
        // before.
        EditorBench bench;
        bench.media.addTake(takeLog("take-1", 10000));
        bench.openLoaded();
        const RenderDocument before = bench.model->document();
        EXPECT_EQ(stepsAfter(bench, c.steps), c.undoSteps);
        EXPECT_EQ(bench.model->document(), before);
    }
}

TEST(ReviewModelUndo, ARunTakesTheNameOfItsFirstEdit) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    // An empty list is not the same as no list, so this edit changes the document, and the check
    // for absent zooms at the end can tell the two apart.
    bench.model->edit("Zoom On", "zoom-1200--1",
                      [](RenderDocument& d) { d.zooms = std::vector<ZoomBlock>{}; });
    bench.clock.advance(300ms);
    bench.model->edit("Zoom Strength", "zoom-1200--1", [](RenderDocument& d) {
        d.zooms = std::vector<ZoomBlock>{ZoomBlock{1200, 2000, 1.5, {}, true, std::nullopt}};
    });
    // The shared key joins the two edits although their action names differ.
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Zoom On");
    bench.undo->undo();
    EXPECT_FALSE(bench.model->document().zooms);
    // One undo took back both edits, so no second step is left.
    EXPECT_FALSE(bench.undo->canUndo());
}

TEST(ReviewModelUndo, UndoAndRedoSwapWholeDocumentsAndSave) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    const RenderDocument before = bench.model->document();
    bench.model->setTrim(2000, std::nullopt);
    const RenderDocument after = bench.model->document();
    bench.settle();
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Trim");

    bench.undo->undo();
    EXPECT_EQ(bench.model->document(), before);
    EXPECT_EQ(bench.undo->redoMenuTitle(), "Redo Trim");
    bench.settle();
    EXPECT_EQ(bench.media.saves.back(), before);

    bench.undo->redo();
    EXPECT_EQ(bench.model->document(), after);
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Trim");
    bench.settle();
    EXPECT_EQ(bench.media.saves.back(), after);
    // The trim, the undo and the redo were each settled before the next change, which gives one
    // save apiece.
    EXPECT_EQ(bench.media.saves.size(), 3u);
}

TEST(ReviewModelUndo, AKeyedEditAfterUndoStartsANewStep) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    bench.model->setTrim(2000, std::nullopt);
    // Undo must end the run: the clock has not moved, so time and key alone would let the next
    // trim join the undone one.
    bench.undo->undo();
    bench.model->setTrim(3000, std::nullopt);  // within 1 s of the trim before the undo
    ASSERT_TRUE(bench.undo->canUndo());
    // A new edit after an undo discards what could have been redone.
    EXPECT_FALSE(bench.undo->canRedo());
    bench.undo->undo();
    EXPECT_FALSE(bench.model->document().trim);
}

TEST(ReviewModelUndo, AChangeThatChangesNothingLeavesNoTrace) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    bench.model->setTrim(2000, std::nullopt);
    bench.settle();
    const std::size_t saves = bench.media.saves.size();
    bench.clock.advance(400ms);
    // Neither call may add a step, cause a save or end the run that the first trim began.
    bench.model->setSmartPacing(true);  // already smart
    bench.model->resetCaptionStyle();   // there is none
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Trim");
    bench.settle();
    EXPECT_EQ(bench.media.saves.size(), saves);
    bench.model->setTrim(2500, std::nullopt);  // 0.65 s after the first: still the same run
    bench.undo->undo();
    // A single undo removes both trims, which shows that they merged across the two calls without
    // effect.
    EXPECT_FALSE(bench.model->document().trim);
}

TEST(ReviewModelUndo, WithoutAnUndoManagerEditsStillApplyAndSave) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    // Opened without loading, so that the undo manager can be taken away before load runs.
    bench.open();
    bench.model->setUndoManager({});
    bench.model->load();
    bench.settle();
    bench.model->setTrim(2000, std::nullopt);
    bench.settle();
    // A trim given no end runs to the end of the take, here 10000 ms.
    EXPECT_EQ(bench.model->document().trim, (TimeRange{2000, 10000}));
    EXPECT_EQ(bench.media.saves.size(), 1u);
    // The bench still has its own manager, which must have received nothing.
    EXPECT_FALSE(bench.undo->canUndo());
}

TEST(ReviewModelUndo, AClosedEditorLeavesNoStepsBehind) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.media.addTake(takeLog("take-2", 10000));
    bench.openLoaded("take-1");
    bench.model->setTrim(2000, std::nullopt);
    bench.undo->undo();
    // The undone trim now waits on the redo side, so closing the editor has a step to clear.
    // Without it both checks below would pass on empty stacks.
    ASSERT_TRUE(bench.undo->canRedo());
    bench.openLoaded("take-2");  // the first model goes
    EXPECT_FALSE(bench.undo->canUndo());
    EXPECT_FALSE(bench.undo->canRedo());
}

// ---- Style, caption look, cards ----

TEST(ReviewModelStyleEdits, AnEmptyCaptionLookIsStoredAsNone) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    bench.model->editCaptionStyle("Caption Size", std::nullopt, [](CaptionStyle& s) { s.size = "l"; });
    ASSERT_TRUE(bench.model->document().captionStyle);
    EXPECT_EQ(bench.model->document().captionStyle->size, "l");
    // Clearing the only field that was set leaves a look with nothing in it, which must be stored
    // as absent and not as an empty record.
    bench.model->editCaptionStyle("Caption Size", std::nullopt, [](CaptionStyle& s) { s.size.reset(); });
    EXPECT_FALSE(bench.model->document().captionStyle);
    bench.model->editStyle("Frame", std::nullopt, [](RenderStyle& s) { s.frame = "none"; });
    EXPECT_EQ(bench.model->document().style.frame, "none");
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Frame");
}

TEST(ReviewModelStyleEdits, CardsWithoutWordsAreRemoved) {
    struct Case {
        const char* name;
        std::optional<TextCard> before;
        std::optional<std::string> title;
        std::optional<std::string> subtitle;
        std::optional<TextCard> after;
    };
    // A nullopt argument leaves that text as it is. A title of spaces does not keep a card alive
    // by itself, but it is stored unchanged when a subtitle remains. An empty subtitle is removed,
    // while one of spaces is kept.
    const Case cases[] = {
        {"new title", std::nullopt, "Hello", std::nullopt, TextCard{"Hello", std::nullopt, std::nullopt}},
        {"blank title, no subtitle", TextCard{"Old", std::nullopt, 3000}, "   ", std::nullopt, std::nullopt},
        {"blank title, subtitle kept", TextCard{"Old", "Sub", 3000}, "   ", std::nullopt,
         TextCard{"   ", "Sub", 3000}},
        {"subtitle cleared on an empty title", TextCard{"", "Sub", std::nullopt}, std::nullopt, "",
         std::nullopt},
        {"spaces are a subtitle", TextCard{"T", std::nullopt, std::nullopt}, std::nullopt, "  ",
         TextCard{"T", "  ", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs for the title card and for the end card, and the other card must stay
        // absent.
        for (const bool end : {false, true}) {
            EditorBench bench;
            RenderDocument stored = RenderDocument::defaultFor("take-1");
            (end ? stored.endCard : stored.titleCard) = c.before;
            bench.media.addTake(takeLog("take-1", 10000), stored);
            bench.openLoaded();
            bench.model->setCard(end, c.title, c.subtitle);
            EXPECT_EQ(end ? bench.model->document().endCard : bench.model->document().titleCard, c.after);
            EXPECT_FALSE(end ? bench.model->document().titleCard : bench.model->document().endCard);
        }
    }
}

}  // namespace
}  // namespace clipmoor
