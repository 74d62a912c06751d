// The plan's smaller steps: redaction regions, cards and the plan's audio.

#include <gtest/gtest.h>

#include <cstdio>

#include "PlanTestSupport.h"
#include "RenderCore/Cards.h"
#include "RenderCore/PlanAudio.h"
#include "RenderCore/Redactor.h"

namespace clipmoor {
namespace {

using testing::documentWithPacing;
using testing::identityTimeline;
using testing::StepSpec;
using testing::takeWithSteps;
using testing::timelineOf;
using Reason = RateZone::Reason;

// Boxes are given in points and come out as fractions of the image. At 3 pixels per point the 1179
// × 2556 image is 393 × 852 points, so the second box covers the whole frame, and the first box's
// x of 10 points becomes 30 / 1179.
TEST(RedactionRegionsTest, BoxesBecomeFractionsOfTheFrameWithBlurByDefault) {
    TakeLog log = takeWithSteps({}, 10000);  // iPhone without a display record: 3 pixels per point
    RenderDocument document = RenderDocument::defaultFor("t");
    document.redact =
        std::vector<RedactRegion>{{Rect{10, 20, 100, 50}, 1000, std::nullopt, std::nullopt},
                                  {Rect{0, 0, 393, 852}, std::nullopt, 5000, RedactRegion::Style::solid}};
    const auto regions = Redactor::regions(document, log, Size{1179, 2556});
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_DOUBLE_EQ(regions[0].rect.x, 30.0 / 1179);
    EXPECT_DOUBLE_EQ(regions[0].rect.width, 300.0 / 1179);
    EXPECT_DOUBLE_EQ(regions[0].rect.height, 150.0 / 2556);
    EXPECT_EQ(regions[0].style, RedactRegion::Style::blur);
    EXPECT_EQ(regions[0].fromMs, 1000);  // times stay raw
    EXPECT_EQ(regions[1].style, RedactRegion::Style::solid);

    // A recorded display size wins over the scale.
    log.display = TakeDisplay{2, Size{589.5, 1278}, std::nullopt};
    // The width is now 100 of 589.5 points, which equals 200 / 1179; the fallback scale of 3 would
    // still give 300 / 1179.
    EXPECT_DOUBLE_EQ(Redactor::regions(document, log, Size{1179, 2556})[0].rect.width, 200.0 / 1179);

    // isActive takes a window of raw time and holds when the window touches the region, both ends
    // included. The region without a start is active up to and including 5000; the one without an
    // end begins at 1000, so a window ending at 999 misses it and one ending at 1000 meets it.
    EXPECT_TRUE(regions[1].isActive(5000, 5000));
    EXPECT_FALSE(regions[1].isActive(5001, 5001));
    EXPECT_FALSE(regions[0].isActive(0, 999));
    EXPECT_TRUE(regions[0].isActive(0, 1000));
}

// Without a duration the planner picks the length: up to 2000 ms for a title card and 2500 ms for
// an end card in the cases below.
TextCard card(std::string title, std::optional<double> durationMs = std::nullopt) {
    return TextCard{std::move(title), std::nullopt, durationMs};
}

TEST(CardsTest, TheTitleCardEndsBeforeTheFirstStep) {
    struct Case {
        double firstStepMs;
        double end;
    };
    // The card ends 400 ms before the first step, held between 800 and 2000: 3000 − 400 is capped
    // at 2000, 1500 − 400 gives 1100, and 900 − 400 is raised to 800.
    for (const Case& c : std::vector<Case>{{3000, 2000}, {1500, 1100}, {900, 800}}) {
        SCOPED_TRACE(c.firstStepMs);
        RenderDocument document = RenderDocument::defaultFor("t");
        document.titleCard = card("Notes");
        const auto cards =
            planCards(document, takeWithSteps({{c.firstStepMs}, {8000}}, 10000), identityTimeline(10000));
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0], (CardShow{card("Notes"), 0, c.end, true}));
    }
}

// Pacing and cards have to agree: the timeline is built from the same document, so the wait before
// the first step is shortened only as far as the card allows.
TEST(CardsTest, ALongTitleCardGetsItsRoomFromPacing) {
    RenderDocument document = documentWithPacing("smart");
    document.titleCard = card("Notes", 6000);
    const TakeLog log = takeWithSteps({{10000, FlowStep::Action::tap, 10200}}, 20000);
    const EditTimeline timeline = EditTimeline::forTake(log, document, std::nullopt);
    // The 10000 ms before the step shrink to the card's 6000 plus the 400 ms gap, so the card
    // keeps its full length.
    EXPECT_DOUBLE_EQ(*timeline.outMs(10000), 6400);
    EXPECT_EQ(planCards(document, log, timeline)[0].endMs, 6000);
}

TEST(CardsTest, EndCardsBlankTitlesAndShortDurations) {
    RenderDocument document = RenderDocument::defaultFor("t");
    document.endCard = card("Get it");
    const TakeLog log = takeWithSteps({{500}}, 10000);
    // The default 2500 ms would start the card at 1500 of 4000, so the start moves to the
    // midpoint, 2000. At 10000 there is room and it starts at 7500.
    EXPECT_EQ(planCards(document, log, identityTimeline(4000))[0].startMs, 2000);  // never the first half
    EXPECT_EQ(planCards(document, log, identityTimeline(10000))[0].startMs, 7500);

    document.titleCard = card(" \t ");
    // A title of only whitespace makes no card, which leaves just the end card.
    EXPECT_EQ(planCards(document, log, identityTimeline(10000)).size(), 1u);
    document.titleCard.reset();
    document.endCard = card("Get it", 500);
    EXPECT_EQ(planCards(document, log, identityTimeline(10000))[0].startMs, 9000);  // counts as 1000
}

// Fades last 350 ms. A title card starts at full opacity and only fades out; at 825 it has 175 ms
// left, hence one half.
TEST(CardsTest, OpacityAndTheCardAtATime) {
    const std::vector<CardShow> cards{{card("T"), 0, 1000, true}, {card("E"), 800, 1600, false}};
    EXPECT_EQ(cards[0].opacity(0), 1);
    EXPECT_DOUBLE_EQ(cards[0].opacity(825), 175.0 / 350);
    EXPECT_EQ(cards[0].opacity(1000), 0);  // gone at its end
    EXPECT_EQ(cards[1].opacity(800), 0);   // an end card fades in from 0
    // While both fade, the title card wins.
    EXPECT_EQ(cardAt(cards, 900), (CardAt{0, 100.0 / 350}));
    // The title card's end is exclusive, so at 1000 the end card takes over, 200 ms into its
    // fade-in. A card whose opacity is 0 counts as no card, as at 800 below.
    EXPECT_EQ(cardAt(cards, 1000), (CardAt{1, 200.0 / 350}));
    EXPECT_EQ(cardAt({cards[1]}, 800), std::nullopt);
    EXPECT_EQ(cardAt(cards, 1600), std::nullopt);
}

AudioSource sourceOf(std::string name, double durationMs) {
    AudioSource s;
    s.url = std::move(name);
    s.durationMs = durationMs;
    return s;
}

// Callers set either the step or the raw start time, so each entry has one way to be placed.
AudioClip entry(std::optional<std::int64_t> step, std::optional<double> startMs = std::nullopt) {
    AudioClip clip;
    clip.file = "voice.m4a";
    clip.step = step;
    clip.startMs = startMs;
    clip.duck = true;
    return clip;
}

// Items are numbered by their place in document.audio. The result points into the plan and is null
// when the entry got no clip.
const AudioPlan::Clip* clipOfItem(const AudioPlan& plan, std::int64_t item) {
    for (const auto& c : plan.clips)
        if (c.item == item)
            return &c;
    return nullptr;
}

// The kept stretches land at output 0–2000, 2000–3000 and 3000–5000. A start in a gap that is not
// listed as removed moves to the next kept stretch; one in a removed range, or past the last
// stretch, drops the entry with a warning.
TEST(PlanAudioTest, EntriesStartAtTheirStepOrRawTimeAndWarnWhenCutAway) {
    // Kept: [0, 2000] and [5000, 9000]; [2000, 5000] cut by pacing, [6000, 7000) removed.
    const EditTimeline timeline = timelineOf(
        {{0, 2000, 1, Reason::action}, {5000, 6000, 1, Reason::action}, {7000, 9000, 1, Reason::action}},
        {TimeRange{6000, 7000}});
    const TakeLog log = takeWithSteps({{150}, {6500}, {8000}, {9500}}, 10000);
    RenderDocument document = RenderDocument::defaultFor("t");
    document.audio = std::vector<AudioClip>{entry(0),
                                            entry(1),
                                            entry(std::nullopt, 3000),
                                            entry(3),
                                            entry(std::nullopt, 6500),
                                            entry(2),
                                            entry(std::nullopt, 99999)};
    // Every entry gets a source, so an entry can be missing only because of its start.
    ResolvedAudio resolved;
    for (std::int64_t i = 0; i < 7; ++i)
        resolved.clips[i] = sourceOf("voice.m4a", 500);
    const AudioPlan plan = planAudio(log, document, timeline, resolved);

    EXPECT_EQ(clipOfItem(plan, 0)->outStartMs, 0);     // step at 150 starts 200 before: not below 0
    EXPECT_EQ(clipOfItem(plan, 2)->outStartMs, 2000);  // in a pacing cut: the next kept stretch
    EXPECT_EQ(clipOfItem(plan, 5)->outStartMs, 3800);  // step 2 at output 4000, 200 ms early
    EXPECT_EQ(plan.warnings, (std::vector<std::string>{
                                 "audio[1]: its start is cut away by the trim; left out.",  // removed step
                                 "audio[3]: its start is cut away by the trim; left out.",  // after the cut
                                 "audio[4]: its start is cut away by the trim; left out.",  // removed time
                                 "audio[6]: its start is cut away by the trim; left out.",
                             }));
    EXPECT_EQ(plan.durationMs, 5000);
}

TEST(PlanAudioTest, EntriesWithoutASourceAreSkippedSilently) {
    RenderDocument document = RenderDocument::defaultFor("t");
    document.audio = std::vector<AudioClip>{entry(std::nullopt, 100), entry(std::nullopt, 200), entry(9)};
    ResolvedAudio resolved;
    // Entry 2 has a source but names step 9, which the log lacks, so its warning comes from the
    // start. Entries 0 and 1 have valid starts and no source, and add no warning.
    resolved.clips[2] = sourceOf("voice.m4a", 500);
    const AudioPlan plan =
        planAudio(takeWithSteps({{1000}}, 5000), document, identityTimeline(5000), resolved);
    EXPECT_TRUE(plan.clips.empty());
    EXPECT_EQ(plan.warnings,
              std::vector<std::string>{"audio[2]: its start is cut away by the trim; left out."});
}

TEST(PlanAudioTest, MusicShorterThanTheVideoWarnsAndVolumeRangesFollowTheCut) {
    RenderDocument document = RenderDocument::defaultFor("t");
    MusicSettings music;
    music.track = "calm";
    music.loop = false;
    music.volumeRanges = std::vector<VolumeRange>{{1000, 99999, 0.5}, {30000, 40000, 0.2}};
    document.music = music;
    ResolvedAudio resolved;
    resolved.music = sourceOf("music.m4a", 12000);
    const AudioPlan plan =
        planAudio(takeWithSteps({{1000}}, 20000), document, identityTimeline(20000), resolved);
    ASSERT_FALSE(plan.clips.empty());
    // The expected text is built from the planned end, so the test does not fix the exact moment;
    // an end of 12000 would read "12.0 s".
    const double end = plan.clips.back().outEndMs;
    ASSERT_LT(end, 19999);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", end / 1000);
    EXPECT_EQ(plan.warnings.front(),
              std::string("The music ends at ") + seconds + " s (loop is off); the rest is silent.");
    // The first range reaches the end of the video; the second starts after the kept raw time.
    const auto& ramps = plan.clips.front().ramps;
    // A ramp to 0.5 shows that the range running to 99999 still takes effect although the take
    // stops at 20000.
    EXPECT_TRUE(
        std::any_of(ramps.begin(), ramps.end(), [](const AudioPlan::Ramp& r) { return r.to == 0.5; }));
    EXPECT_FALSE(
        std::any_of(ramps.begin(), ramps.end(), [](const AudioPlan::Ramp& r) { return r.to == 0.2; }));

    // A 60000 ms track outlasts the 20000 ms video, so even with looping off there is no silence
    // to warn about.
    resolved.music = sourceOf("music.m4a", 60000);
    music.fadeOutMs = 0;
    document.music = music;
    EXPECT_TRUE(planAudio(takeWithSteps({{1000}}, 20000), document, identityTimeline(20000), resolved)
                    .warnings.empty());
}

}  // namespace
}  // namespace clipmoor
