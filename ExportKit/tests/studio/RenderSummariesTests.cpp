// The texts of a render's summary, from hand-made plans and documents.
#include <gtest/gtest.h>

#include <limits>

#include "ExportKit/studio/RenderSummaries.h"
#include "Soundtrack/MusicCatalog.h"

namespace clipmoor {
// GoogleTest finds this by argument-dependent lookup, so it stays outside the anonymous namespace
// below; a failed comparison then prints both values as JSON text.
void PrintTo(const JSONValue& value, std::ostream* out) {
    *out << value.jsonString();
}

namespace {

using namespace RenderSummaries;

JSONValue texts(std::initializer_list<const char*> items) {
    JSONValue::Array out;
    for (const char* item : items)
        out.emplace_back(item);
    return JSONValue(std::move(out));
}

TEST(RenderSummariesTest, SpeedZonesAwayFromRateOne) {
    RenderPlan plan;
    using R = RateZone::Reason;
    // The rates straddle the cut-off: 1 and 1.005 leave no line, while 1.02 does, although it
    // prints as ×1 because the rate is shortened for display.
    plan.timeline.zones = {
        {0, 2000, 1, R::action},       {2000, 5500, 4, R::idle},     {5500, 6000, 1.005, R::wait},
        {6000, 7000, 1.02, R::typing}, {8000, 9200, 0.5, R::slowMo}, {9200, 9900, 0.25, R::manual},
    };
    EXPECT_EQ(speed(plan), texts({"2.0-5.5 s ×4 idle", "6.0-7.0 s ×1 typing", "8.0-9.2 s ×0.5 slow mo",
                                  "9.2-9.9 s ×0.25 manual"}));
    // A plan whose zones all run at rate 1 gives an empty array, not null.
    plan.timeline.zones = {{0, 2000, 1, R::action}};
    EXPECT_EQ(speed(plan), JSONValue(JSONValue::Array{}));
}

TEST(RenderSummariesTest, ZoomsCaptionsAndCards) {
    RenderPlan plan;
    // Step indexes count from 0 and the text from 1, so .step = 1 reads "step 2"; the second block
    // has no step and loses that suffix. The 0.125 is an exact tie at two decimals and comes out
    // as 0.12.
    plan.rawZooms = {
        ZoomBlock{.startMs = 3100, .endMs = 6400, .scale = 1.8, .center = {0.5, 0.32}, .step = 1},
        ZoomBlock{.startMs = 7000, .endMs = 8000, .scale = 1.25, .center = {0.125, 0.9}}};
    EXPECT_EQ(
        zooms(plan).jsonString(),
        texts({"3.1-6.4 s ×1.80 at (0.50, 0.32) step 2", "7.0-8.0 s ×1.25 at (0.12, 0.90)"}).jsonString());

    // A hand-edited document may hold any step index.
    plan.rawZooms = {ZoomBlock{.startMs = 0,
                               .endMs = 1000,
                               .scale = 2,
                               .center = {0.5, 0.5},
                               .step = std::numeric_limits<std::int64_t>::max()}};
    // The largest 64-bit index plus one does not fit a signed 64-bit integer, where the overflow
    // would be undefined, so the sum needs a type that can hold 9223372036854775808.
    EXPECT_EQ(zooms(plan).jsonString(),
              texts({"0.0-1.0 s ×2.00 at (0.50, 0.50) step 9223372036854775808"}).jsonString());

    plan.cues = {CaptionCue{.startMs = 400, .endMs = 2900, .text = "Tap Sign in"}};
    EXPECT_EQ(captions(plan), texts({"0.4-2.9 s Tap Sign in"}));

    // Without cards the summary is null, unlike speed, which gives an empty array.
    EXPECT_TRUE(cards(plan).isNull());
    plan.cards = {
        CardShow{.card = TextCard{.title = "Hello"}, .startMs = 0, .endMs = 2000, .isTitle = true},
        CardShow{.card = TextCard{.title = "Get it"}, .startMs = 9000, .endMs = 11500, .isTitle = false}};
    EXPECT_EQ(cards(plan), texts({"0.0-2.0 s title card \"Hello\"", "9.0-11.5 s end card \"Get it\""}));

    EXPECT_FALSE(hiddenCaptionsNote(plan));
    plan.hiddenCaptions = {1, 4};
    EXPECT_EQ(
        hiddenCaptionsNote(plan),
        "Step(s) 2, 5: the caption is left out of this preset because the keyboard is up and the only free "
        "space is taken by the focused field. Shorten the caption or re-plan the step to show it.");
}

TEST(RenderSummariesTest, ManualRegions) {
    EXPECT_TRUE(redact(std::nullopt).isNull());
    using S = RedactRegion::Style;
    // The regions cover each combination of bounds: none reads "whole take", a missing end reads
    // "end" and a missing start reads 0.0. Style falls back to blur. The 250 ms start is a tie at
    // one decimal and prints as 0.2.
    const std::vector<RedactRegion> regions{
        RedactRegion{.rect = {24, 100, 342, 44}},
        RedactRegion{.rect = {0, 0, 390, 60}, .fromMs = 1500, .style = S::solid},
        RedactRegion{.rect = {10, 10, 80, 20}, .toMs = 4200, .style = S::pixelate},
        RedactRegion{.rect = {1, 2, 3, 4}, .fromMs = 250, .toMs = 3000},
    };
    EXPECT_EQ(redact(regions), texts({"blur @24,100,342,44, whole take", "solid @0,0,390,60, 1.5-end s",
                                      "pixelate @10,10,80,20, 0.0-4.2 s", "blur @1,2,3,4, 0.2-3.0 s"}));
}

TEST(RenderSummariesTest, Audio) {
    const MusicTrack& track = MusicCatalog::tracks().front();
    RenderPlan plan;
    RenderDocument document = RenderDocument::defaultFor("take-1");
    EXPECT_EQ(audio(plan, document),
              JSONValue("silent (no music or audio segments; App Previews get a silent stereo track)"));

    const std::string loudness = "mixed to -16 LUFS, peaks under -1.5 dBFS; music ducks under segments";
    // Entries that placed no clip still give the object form.
    document.audio = std::vector{AudioClip{.file = "/Users/me/welcome.m4a", .step = 0}};
    // With no music set and no clip planned, loudness is the sole key; music, clips and warnings
    // are absent rather than empty.
    EXPECT_EQ(audio(plan, document), JSONValue::object({{"loudness", loudness}}));

    struct Case {
        MusicSettings music;
        std::string label;
    };
    // A known track shows title and id, an unknown one shows "?", and a file takes precedence over
    // the track. Volume defaults to 1.00.
    const std::vector<Case> cases{
        {MusicSettings{.track = track.id, .volume = 0.8}, track.title + " (" + track.id + "), volume 0.80"},
        {MusicSettings{.track = "nope"}, "?, volume 1.00"},
        {MusicSettings{.track = "nope", .file = "/m/theme.m4a", .volume = 0.5}, "/m/theme.m4a, volume 0.50"},
    };
    for (const Case& c : cases) {
        document.music = c.music;
        EXPECT_EQ(*audio(plan, document).get("music"), JSONValue(c.label)) << c.label;
    }

    AudioPlan::Clip voice;
    voice.role = AudioPlan::Role::voice;
    voice.outStartMs = 1200;
    voice.outEndMs = 4000;
    voice.item = 0;
    AudioPlan::Clip sound = voice;
    sound.role = AudioPlan::Role::sound;
    sound.item = 7;
    AudioPlan::Clip music = voice;
    music.role = AudioPlan::Role::music;
    // The music clip gets no line of its own. The voice clip's item 0 finds the one audio entry
    // and shows its file name without the folder; the sound clip's item 7 is past that list, so it
    // reads just "clip".
    plan.audio.clips = {music, voice, sound};
    plan.audio.warnings = {"music ends early"};
    const JSONValue summary = audio(plan, document);
    EXPECT_EQ(*summary.get("clips"),
              texts({"1.2-4.0 s audio[0] welcome.m4a, ducks the music", "1.2-4.0 s clip"}));
    EXPECT_EQ(*summary.get("warnings"), texts({"music ends early"}));
    EXPECT_EQ(*summary.get("loudness"), JSONValue(loudness));
}

TEST(RenderSummariesTest, RemovedRangesNameTheirSteps) {
    TakeLog log;
    log.durationMs = 10000;
    for (int i = 0; i < 4; ++i) {
        TakeStep step;
        step.index = i;
        step.tMs = 1000 + 2000.0 * i;  // 1, 3, 5, 7 s
        log.steps.push_back(step);
    }
    RenderDocument document = RenderDocument::defaultFor("take-1");
    EXPECT_EQ(remove(document, log), JSONValue(JSONValue::Array{}));
    // Bounds are rounded to whole milliseconds, 2500.4 to 2500 and 5000.5 to 5001. The steps at
    // 3000 and 5000 ms fall inside and are numbered from 1, giving [2,3].
    document.remove = std::vector{RemoveRange::range(2500.4, 5000.5)};
    const JSONValue ranges = remove(document, log);
    ASSERT_EQ(ranges.asArray()->size(), 1u);
    EXPECT_EQ(*ranges.asArray()->front().get("from_ms"), JSONValue(2500));
    EXPECT_EQ(*ranges.asArray()->front().get("to_ms"), JSONValue(5001));
    EXPECT_EQ(ranges.asArray()->front().get("steps_removed")->jsonString(), "[2,3]");
    // Starting at 900 ms also takes in the step at 1000 ms; the one at 7000 ms stays.
    document.remove = std::vector{RemoveRange::range(900, 5200)};
    EXPECT_EQ(*remove(document, log).asArray()->front().get("steps_removed"), JSONValue::array({1, 2, 3}));
}

}  // namespace
}  // namespace clipmoor
