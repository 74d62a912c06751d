/*
 * Checks the edits that belong to the timeline: captions, slow motion, speed segments and trim. A
 * bench loads a take with three steps, optionally with a stored document that is untidy on
 * purpose, and the tests compare the document after an edit with the exact list or range expected.
 * Undo steps are counted as well, because an edit that changes nothing must not record one. Two
 * caption tests call the free functions directly and need no model.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

#include "EditorFakes.h"

namespace clipmoor {
namespace {

using testing::EditorBench;
using testing::takeLog;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// step() counts from 0 while the step numbers in the document count from 1, so step(0) is the step
// that a caption edit calls 1.
struct TimelineBench : EditorBench {
    explicit TimelineBench(double durationMs = 10000, std::optional<RenderDocument> stored = std::nullopt) {
        media.addTake(takeLog("take-1", durationMs, {1000, 4000, 7000}), std::move(stored));
        openLoaded();
    }
    // The reference points into the loaded take, and at() throws for a step that does not exist.
    const TakeStep& step(std::size_t n) const { return model->take()->log.steps.at(n); }
    // Counts by undoing everything, which takes the document back to its loaded state; call it
    // after the other checks.
    int undoSteps() {
        int count = 0;
        while (undo->canUndo()) {
            undo->undo();
            ++count;
        }
        return count;
    }
};

TEST(ReviewModelCaptions, TextAndVisibilityEditsKeepOneEditPerStep) {
    TimelineBench bench;
    ReviewModel& model = *bench.model;
    const TakeStep& own = bench.step(0);    // caption "Open the app"
    const TakeStep& plain = bench.step(1);  // no caption of its own
    EXPECT_EQ(model.captionText(own), "Open the app");
    EXPECT_EQ(model.captionText(plain), "");

    model.setCaptionText(own, "Open Clipmoor");
    EXPECT_EQ(model.captionText(own), "Open Clipmoor");
    model.edit("Caption Visibility", std::nullopt,
               [&](RenderDocument& d) { setCaption(d, own, std::nullopt, true); });
    EXPECT_TRUE(model.isCaptionHidden(own));
    // Typing the step's own caption back removes the text override; the hidden flag stays.
    model.setCaptionText(own, "Open the app");
    ASSERT_EQ(model.document().captions.size(), 1u);
    EXPECT_EQ(model.document().captions[0], (CaptionEdit{1, std::nullopt, true, std::nullopt}));
    EXPECT_EQ(model.captionText(own), "Open the app");
    // Showing it again leaves no edit at all.
    model.edit("Caption Visibility", std::nullopt,
               [&](RenderDocument& d) { setCaption(d, own, std::nullopt, false); });
    EXPECT_TRUE(model.document().captions.empty());
    EXPECT_FALSE(model.isCaptionHidden(own));

    // An empty text on a step without a caption is an edit; edits stay sorted by step.
    model.setCaptionText(bench.step(2), "Done");
    model.setCaptionText(plain, "");
    // Step 3 was edited first, yet step 2 leads the list. Its empty text is kept because an
    // override of "" differs from having no override, even though captionText() reads the same for
    // both.
    ASSERT_EQ(model.document().captions.size(), 2u);
    EXPECT_EQ(model.document().captions[0].step, 2);
    EXPECT_EQ(model.document().captions[0].text, "");
    EXPECT_EQ(model.document().captions[1].step, 3);
}

TEST(ReviewModelCaptions, SetCaptionFoldsRepeatsAndDropsStyleOnlyEdits) {
    TakeStep step;
    step.index = 2;
    RenderDocument document;
    CaptionStyle look;
    look.size = "l";
    // Step 2 appears twice and out of order. The edit must leave one entry for it, sorted behind
    // step 1.
    document.captions = {{2, "a", std::nullopt, std::nullopt},
                         {1, "x", std::nullopt, std::nullopt},
                         {2, "b", true, std::nullopt}};
    setCaption(document, step, "c", std::nullopt);
    ASSERT_EQ(document.captions.size(), 2u);
    // An argument of std::nullopt leaves that field as it was in the first entry for the step. The
    // hidden flag of the later repeat is dropped with the repeat.
    EXPECT_EQ(document.captions[1], (CaptionEdit{2, "c", std::nullopt, std::nullopt}));

    document.captions = {{2, std::nullopt, true, look}};
    // Showing the caption takes away the last thing the edit did; a style alone is not enough to
    // keep it.
    setCaption(document, step, std::nullopt, false);
    EXPECT_TRUE(document.captions.empty());
}

// What a view redraws after a caption edit: each step whose shown caption may read differently, and
// no other (a later repeat of a step's override is not what it shows).
TEST(ReviewModelCaptions, ChangedStepsAreThoseWhoseFirstOverrideDiffers) {
    const CaptionEdit a{1, "a", std::nullopt, std::nullopt};
    const CaptionEdit b{2, "b", std::nullopt, std::nullopt};
    const CaptionEdit bHidden{2, "b", true, std::nullopt};
    const CaptionEdit bRepeat{2, "z", std::nullopt, std::nullopt};
    const CaptionEdit c{3, "", std::nullopt, std::nullopt};
    struct Case {
        const char* what;
        std::vector<CaptionEdit> before;
        std::vector<CaptionEdit> now;
        std::set<std::int64_t> changed;
    };
    // Caption c has an empty text but is still an override, so adding it changes step 3. In the
    // case of several, steps 1 and 2 lose their overrides while 3 gains one, so all three are
    // reported.
    const std::vector<Case> cases{
        {"same lists", {a, b}, {a, b}, {}},
        {"text typed", {a, b}, {a, {2, "bc", std::nullopt, std::nullopt}}, {2}},
        {"hidden", {a, b}, {a, bHidden}, {2}},
        {"added", {a}, {a, c}, {3}},
        {"removed (own wording back)", {a, b}, {b}, {1}},
        {"undo of several", {a, b}, {c}, {1, 2, 3}},
        {"a later repeat changes nothing shown", {a, b, bRepeat}, {a, b}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(changedCaptionSteps(test.before, test.now), test.changed);
        // The answer must be the same in both directions, since undo and redo swap the two lists.
        EXPECT_EQ(changedCaptionSteps(test.now, test.before), test.changed);
    }
}

TEST(ReviewModelSlowMo, TheListIsSortedWithoutRepeatsOrNone) {
    RenderDocument stored = RenderDocument::defaultFor("take-1");
    stored.slowMoSteps = std::vector<std::int64_t>{5, 2, 5};
    TimelineBench bench(10000, stored);
    ReviewModel& model = *bench.model;
    TakeStep two;
    two.index = 2;
    model.setSlowMo(two, true);  // already in, but the list was not clean: one step cleans it
    EXPECT_EQ(model.document().slowMoSteps, (std::vector<std::int64_t>{2, 5}));
    model.setSlowMo(two, true);             // clean now: nothing
    model.setSlowMo(bench.step(0), false);  // not in: nothing
    // Of the three calls above, the first alone recorded a step.
    EXPECT_EQ(bench.undoSteps(), 1);

    TimelineBench fresh;
    fresh.model->setSlowMo(fresh.step(2), true);
    EXPECT_TRUE(fresh.model->isSlowMo(fresh.step(2)));
    fresh.model->setSlowMo(fresh.step(2), false);
    // Removing the last step unsets the list instead of leaving an empty one.
    EXPECT_FALSE(fresh.model->document().slowMoSteps);
}

TEST(ReviewModelSpeed, NewSegmentsAreClampedToTheTake) {
    struct Case {
        double fromMs;
        double toMs;
        std::optional<std::string> added;
    };
    // The ends are put in order and cut to the take first, and the length is tested after that:
    // 9900 to 10500 becomes 9900 to 10000, which at 100 ms is below the minimum of 200. An
    // infinite end is refused, not cut to the end of the take.
    const Case cases[] = {
        {5000, 4800, "4800-5000"},                               // either order; exactly 200 ms
        {4900, 5000, std::nullopt},  {-300, 150, std::nullopt},  // 0 to 150
        {9900, 10500, std::nullopt}, {9000, 10500, "9000-10000"},
        {nan, 5000, std::nullopt},   {1000, inf, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromMs) + " " + std::to_string(c.toMs));
        TimelineBench bench;
        const auto segment = bench.model->addSpeedSegment(c.fromMs, c.toMs, 2);
        EXPECT_EQ(segment ? std::optional(segment->id()) : std::nullopt, c.added);
        // A refused segment must not leave an empty list behind.
        EXPECT_EQ(bench.model->document().speed.has_value(), c.added.has_value());
    }
}

TEST(ReviewModelSpeed, ANewSegmentReplacesTheOnesItOverlaps) {
    RenderDocument stored = RenderDocument::defaultFor("take-1");
    // Against the new 2000 to 3000, the segments 2500-4000 and 1000-2500 overlap and go. 3000-3500
    // and 500-2000 merely touch it at an end and stay. The stored order is mixed, so the result
    // also shows that the list gets sorted.
    stored.speed =
        std::vector<SpeedSegment>{{3000, 3500, 2}, {2500, 4000, 2}, {500, 2000, 4}, {1000, 2500, 2}};
    TimelineBench bench(10000, stored);
    const auto added = bench.model->addSpeedSegment(2000, 3000, 0.5);
    ASSERT_TRUE(added);
    std::vector<std::string> ids;
    for (const auto& segment : *bench.model->document().speed)
        ids.push_back(segment.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"500-2000", "2000-3000", "3000-3500"}));
    // The same segment again changes nothing but is returned all the same.
    EXPECT_TRUE(bench.model->addSpeedSegment(2000, 3000, 0.5));
    EXPECT_EQ(bench.undoSteps(), 1);
}

TEST(ReviewModelSpeed, RatesAndRemovalsFindSegmentsById) {
    RenderDocument stored = RenderDocument::defaultFor("take-1");
    // The id cuts off the fraction: 1200.7 gives "1200-3400", where rounding would give 1201.
    stored.speed = std::vector<SpeedSegment>{{1200.7, 3400, 2}};
    TimelineBench bench(10000, stored);
    ReviewModel& model = *bench.model;
    // An id that is off by one finds no segment, and a rate that is not a number is refused, so
    // the rate stays 2.
    model.setSpeed("1200-3401", 4);
    model.setSpeed("1200-3400", nan);
    EXPECT_EQ(model.document().speed->at(0).rate, 2);
    model.setSpeed("1200-3400", 4);
    EXPECT_EQ(model.document().speed->at(0).rate, 4);

    model.setSelection(TimelineSelection::speed("1200-3400"));
    model.removeSpeedSegment("1200-3400");
    EXPECT_FALSE(model.document().speed);
    // A selection must not outlive the segment it names.
    EXPECT_FALSE(model.selection());
    // The selection goes even when nothing is left to remove.
    model.setSelection(TimelineSelection::speed("1200-3400"));
    model.removeSpeedSegment("1200-3400");
    EXPECT_FALSE(model.selection());
}

TEST(ReviewModelTrim, HandlesKeepASecondWithinTheTake) {
    struct Case {
        const char* name;
        double durationMs;
        std::optional<TimeRange> stored;
        std::optional<double> start;
        std::optional<double> end;
        std::optional<TimeRange> trim;
    };
    // A handle stops one second from the other: start 9500 is pulled back to 10000 - 1000 = 9000,
    // and end 300 is pushed to 9000 + 1000 = 10000. A range that covers the whole take is stored
    // as no trim. A stored range past the take is brought inside before the edit applies, so 12000
    // to 20000 with end 5000 becomes 9000 to 10000. A take under a second cannot be trimmed, and
    // NaN or infinity leaves the range alone.
    const Case cases[] = {
        {"start near the end", 10000, std::nullopt, 9500, std::nullopt, TimeRange{9000, 10000}},
        {"end before the start", 10000, TimeRange{9000, 10000}, std::nullopt, 300, TimeRange{9000, 10000}},
        {"start to 0 with the end at the take's end", 10000, TimeRange{2000, 10000}, 0, std::nullopt,
         std::nullopt},
        {"negative start", 10000, TimeRange{2000, 8000}, -50, std::nullopt, TimeRange{0, 8000}},
        {"end past the take", 10000, TimeRange{2000, 8000}, std::nullopt, 12000, TimeRange{2000, 10000}},
        {"take shorter than a second", 800, std::nullopt, 100, std::nullopt, std::nullopt},
        {"stored trim past the take", 10000, TimeRange{0, 20000}, 15000, std::nullopt,
         TimeRange{9000, 10000}},
        {"stored trim wholly past the take", 10000, TimeRange{12000, 20000}, std::nullopt, 5000,
         TimeRange{9000, 10000}},
        {"start not a number", 10000, TimeRange{2000, 8000}, nan, std::nullopt, TimeRange{2000, 8000}},
        {"end infinite", 10000, TimeRange{2000, 8000}, std::nullopt, inf, TimeRange{2000, 8000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderDocument stored = RenderDocument::defaultFor("take-1");
        stored.trim = c.stored;
        TimelineBench bench(c.durationMs, stored);
        bench.model->setTrim(c.start, c.end);
        EXPECT_EQ(bench.model->document().trim, c.trim);
        // The trim may be unset by now, so the order of its ends is tested only when there is one.
        if (const auto& trim = bench.model->document().trim) {
            EXPECT_LE(trim->startMs, trim->endMs);
        }
    }
}

TEST(ReviewModelTrim, ResetZoomsAndPacingAreStepsOfTheirOwn) {
    RenderDocument stored = RenderDocument::defaultFor("take-1");
    stored.trim = TimeRange{1000, 9000};
    stored.zooms = std::vector<ZoomBlock>{};
    stored.pacing.reset();
    TimelineBench bench(10000, stored);
    ReviewModel& model = *bench.model;
    EXPECT_TRUE(model.zooms().empty());  // an empty list set by the user hides the planned zooms
    model.resetTrim();
    model.useAutomaticZooms();
    model.setSmartPacing(false);
    EXPECT_FALSE(model.document().trim);
    // Going back to automatic zooms unsets the list, since an empty one would keep hiding the
    // planned zooms.
    EXPECT_FALSE(model.document().zooms);
    // Turning pacing off writes "off" and does not clear the field, so the stored choice differs
    // from an unset one.
    EXPECT_EQ(model.document().pacing, "off");
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Smart Pacing");
    // Trim, zooms and pacing are undone one at a time, not as one merged step.
    EXPECT_EQ(bench.undoSteps(), 3);
}

}  // namespace
}  // namespace clipmoor
