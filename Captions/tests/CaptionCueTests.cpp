/*
 * Checks how caption cues are timed, edited, replaced and ordered, and how cues and layouts
 * survive a JSON round trip. Small builders fill in the fields a case does not care about, and
 * timings reduces cues to start, end and step so that whole lists compare at once. Fixed tables
 * pin exact milliseconds, while a seeded random test checks rules that must hold for any input.
 * The expected numbers embody the builder's constants, so changing one of those means
 * recalculating the tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Captions/CaptionCue.h"
#include "Captions/CaptionLayout.h"

namespace clipmoor {
namespace {

CaptionLook at(CaptionPosition position) {
    CaptionLook look;
    look.position = position;
    return look;
}

// The top flag is false and the look standard, so these captions land in the bottom slot unless a
// test changes them.
CaptionSource source(std::int64_t step, double tMs, std::optional<double> endMs = std::nullopt,
                     std::string text = "caption") {
    return CaptionSource{step, std::move(text), tMs, false, endMs, CaptionLook::standard()};
}

// With the default position the text takes the bottom slot, the same as a plain source, so the two
// compete for time.
CaptionSpan span(double startMs, double endMs, std::string text = "note",
                 CaptionPosition position = CaptionPosition::automatic,
                 std::optional<std::int64_t> replacesStep = std::nullopt) {
    return CaptionSpan{startMs, endMs, std::move(text), at(position), replacesStep};
}

struct Timing {
    double startMs, endMs;
    std::int64_t step;
    bool operator==(const Timing&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and prints readable times when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Timing& t) {
    return out << t.startMs << "-" << t.endMs << " step " << t.step;
}

std::vector<Timing> timings(const std::vector<CaptionCue>& cues) {
    std::vector<Timing> out;
    for (const auto& cue : cues)
        out.push_back(Timing{cue.startMs, cue.endMs, cue.step});
    return out;
}

// Catches wrong lead, maximum, tail, minimum or next-caption limit in step timing.
TEST(CaptionBuilder, StepTiming) {
    // Both stages are pinned because they treat short cues differently: stepCues returns them, and
    // build drops those under 600 ms.
    struct Case {
        const char* name;
        std::vector<CaptionSource> sources;
        std::vector<Timing> step;   // stepCues
        std::vector<Timing> built;  // build
    };
    // A step at 1000 starts 200 ms early, at 800, and runs at most 4000 ms, to 4800. With the next
    // step at 1500 it must stop at 1300; those 500 ms are too short for build. An action ending at
    // 1500 gives 1500 + 1000 = 2500. One ending at 100 would give 1100 from a start of 0, so it is
    // stretched to 1200.
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"single step, 4 s maximum", {source(0, 1000)}, {{800, 4800, 0}}, {{800, 4800, 0}}},
        {"next caption limits, then the 600 ms rule drops",
         {source(1, 1500), source(0, 1000)},
         {{800, 1300, 0}, {1300, 5300, 1}},
         {{1300, 5300, 1}}},
        {"action end plus 1000", {source(0, 1000, 1500)}, {{800, 2500, 0}}, {{800, 2500, 0}}},
        {"short action end", {source(0, 1000, 1050)}, {{800, 2050, 0}}, {{800, 2050, 0}}},
        {"end equal to the step is ignored", {source(0, 1000, 1000)}, {{800, 4800, 0}}, {{800, 4800, 0}}},
        {"stretched to the minimum", {source(0, 50, 100)}, {{0, 1200, 0}}, {{0, 1200, 0}}},
        {"starts at zero", {source(0, 100)}, {{0, 4000, 0}}, {{0, 4000, 0}}},
        {"close to the end is too short", {source(0, 9700)}, {{9500, 10000, 0}}, {}},
        {"after the end gives nothing", {source(0, 10200)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The duration of 10000 is what cuts the step at 9700 to 9500-10000 and leaves nothing of
        // the one at 10200.
        EXPECT_EQ(timings(CaptionBuilder::stepCues(c.sources, {}, 10000)), c.step);
        EXPECT_EQ(timings(CaptionBuilder::build(c.sources, {}, {}, 10000)), c.built);
    }
}

// Catches edits not applied, the first of two edits winning, and untrimmed or blank texts kept.
TEST(CaptionBuilder, EditsAndTexts) {
    // The steps lie at least 5 s apart, so no caption limits another and only the edits decide
    // what remains. The last text consists of a no-break space, a line separator and an
    // ideographic space, which trimming by ASCII rules would keep.
    const std::vector<CaptionSource> sources{source(0, 1000, std::nullopt, "  first\n"), source(1, 6000),
                                             source(2, 12000),
                                             source(3, 18000, std::nullopt, "\u00A0\u2028\u3000")};
    // Step 1 is hidden, step 2 is edited twice and the later text must win. The edit of step 0
    // carries no text and hidden = false, so the source's own text has to stay.
    const std::vector<CaptionEdit> edits{CaptionEdit{1, std::nullopt, true, std::nullopt},
                                         CaptionEdit{2, "old", std::nullopt, std::nullopt},
                                         CaptionEdit{2, " \tnew\u2029", std::nullopt, std::nullopt},
                                         CaptionEdit{0, std::nullopt, false, std::nullopt}};
    const auto cues = CaptionBuilder::build(sources, edits, {}, 30000);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].text, "first");
    EXPECT_EQ(cues[0].step, 0);
    EXPECT_EQ(cues[1].text, "new");
    EXPECT_EQ(cues[1].step, 2);
    // A text of only spaces removes the caption; the removed caption does not limit the one before.
    const auto blanked = CaptionBuilder::build(
        {source(0, 1000), source(1, 2000)}, {CaptionEdit{1, "   ", std::nullopt, std::nullopt}}, {}, 30000);
    // Had the blank caption at 2000 still counted, the first would end at 1800 instead of 4800.
    EXPECT_EQ(timings(blanked), (std::vector<Timing>{{800, 4800, 0}}));
    EXPECT_EQ(blanked[0].look, CaptionLook::standard());
    EXPECT_FALSE(blanked[0].top);
}

// Catches a replaced step kept when its free text is blank or outside the video.
TEST(CaptionBuilder, ReplacedStepsAreRemovedWhateverTheirText) {
    const std::vector<CaptionSource> sources{source(2, 1000), source(3, 7000)};
    // The first replacement is blank and the second starts after the 10000 ms video, so neither
    // yields a cue of its own. Step 3 must vanish all the same.
    for (const CaptionSpan& replacement : {span(7000, 8000, "   ", CaptionPosition::automatic, 3),
                                           span(20000, 21000, "late", CaptionPosition::automatic, 3)}) {
        EXPECT_EQ(timings(CaptionBuilder::build(sources, {}, {replacement}, 10000)),
                  (std::vector<Timing>{{800, 4800, 2}}));
    }
}

// Catches step captions covering free texts in the same slot, and free texts of other slots touching them.
TEST(CaptionBuilder, StepCaptionsGiveWayToFreeTexts) {
    const std::vector<CaptionSource> step{source(0, 1000)};
    struct Case {
        const char* name;
        CaptionSpan text;
        std::vector<Timing> cues;
    };
    // The step alone would run 800-4800. A text over 700-4500 pushes its start to 4500, and the
    // remaining 300 ms are under the 600 ms that build keeps. A text starting at 4800 shares only
    // the boundary and changes nothing.
    const Case cases[] = {
        {"text starts later: step ends",
         span(2000, 3000, "x", CaptionPosition::bottom),
         {{800, 2000, 0}, {2000, 3000, -1}}},
        {"text starts earlier: step starts after it",
         span(500, 3000, "x", CaptionPosition::bottom),
         {{500, 3000, -1}, {3000, 4800, 0}}},
        {"auto free text is a bottom one", span(2000, 3000), {{800, 2000, 0}, {2000, 3000, -1}}},
        {"centre text leaves the bottom alone",
         span(2000, 3000, "x", CaptionPosition::center),
         {{800, 4800, 0}, {2000, 3000, -1}}},
        {"covering text removes the step", span(700, 4500, "x", CaptionPosition::bottom), {{700, 4500, -1}}},
        {"touching is not overlapping",
         span(4800, 5000, "x", CaptionPosition::bottom),
         {{800, 4800, 0}, {4800, 5000, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(timings(CaptionBuilder::build(step, {}, {c.text}, 10000)), c.cues);
    }
    // A top step caption (auto look with the top flag) is not in the bottom slot.
    CaptionSource top = source(0, 1000);
    // The look stays automatic, so this flag alone moves the caption to the top slot.
    top.top = true;
    EXPECT_EQ(timings(CaptionBuilder::build({top}, {}, {span(2000, 3000)}, 10000)),
              (std::vector<Timing>{{800, 4800, 0}, {2000, 3000, -1}}));
    // Each free text is tested against the interval the previous ones left.
    EXPECT_EQ(timings(CaptionBuilder::build(step, {}, {span(500, 1500), span(4000, 5000)}, 10000)),
              (std::vector<Timing>{{500, 1500, -1}, {1500, 4000, 0}, {4000, 5000, -2}}));
}

// Catches free texts not clamped to the video, numbering that skips dropped spans, and the tie order.
TEST(CaptionBuilder, FreeTextsAndOrder) {
    // The step at 1200 starts at 1000, the same moment as "c" and "e", to force a tie. The empty
    // text and the zero-length "f" are dropped, yet the empty one still uses up -2, so "c" is -3.
    const auto cues = CaptionBuilder::build(
        {source(0, 1200)}, {},
        {span(-500, 600, "  a  "), span(3000, 4000, ""), span(1000, 2000, "c", CaptionPosition::top),
         span(9500, 12000, "d"), span(1000, 1500, "e", CaptionPosition::center), span(5000, 5000, "f")},
        10000);
    // Equal starts are ordered by step number: -5, then -3, then 0. Free texts therefore precede a
    // step, and the later of two spans comes first.
    EXPECT_EQ(timings(cues),
              (std::vector<Timing>{
                  {0, 600, -1}, {1000, 1500, -5}, {1000, 2000, -3}, {1000, 5000, 0}, {9500, 10000, -4}}));
    EXPECT_EQ(cues[0].text, "a");
    EXPECT_TRUE(cues[0].isFreeText());
    EXPECT_FALSE(cues[3].isFreeText());
    // A free text placed at the top gets its slot from its look, not from this flag.
    EXPECT_FALSE(cues[2].top);
    EXPECT_EQ(cues[2].slot(), CaptionPosition::top);
    EXPECT_EQ(cues[1].slot(), CaptionPosition::center);
    EXPECT_EQ(cues[3].slot(), CaptionPosition::bottom);
    // A cue includes its start but not its end, so two touching cues are not both shown at the
    // boundary.
    EXPECT_TRUE(cues[0].contains(0));
    EXPECT_FALSE(cues[0].contains(600));
}

// Fault: a source at a time that is no number would break the sort, and a span at no time would
// read as time 0; both are left out.
TEST(CaptionBuilder, SourcesAtNoTimeAreLeftOut) {
    const auto cues = CaptionBuilder::build({source(0, std::nan("")), source(1, 1000)}, {},
                                            {span(std::nan(""), 3000)}, 10000);
    EXPECT_EQ(timings(cues), (std::vector<Timing>{{800, 4800, 1}}));
    // A NaN duration makes every end NaN, and no comparison with NaN holds, so neither the step
    // nor the text yields a cue.
    EXPECT_TRUE(CaptionBuilder::build({source(1, 1000)}, {}, {span(0, 3000)}, std::nan("")).empty());
}

// Catches unsorted cues, inverted cues and cues outside the video for any mix of inputs.
TEST(CaptionBuilder, RandomInputsGiveSortedCuesInsideTheVideo) {
    // The fixed seed repeats the same inputs from run to run with one build. Distribution results
    // are left to the standard library, so another platform may draw different ones.
    std::mt19937_64 engine(161216);
    auto between = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(engine);
    };
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); };
    const CaptionPosition positions[] = {CaptionPosition::automatic, CaptionPosition::top,
                                         CaptionPosition::center, CaptionPosition::bottom};
    for (int round = 0; round < 2000; ++round) {
        // The duration can be close to 0, which leaves little or no room for cues.
        const double duration = between(0, 20000);
        std::vector<CaptionSource> sources;
        for (int i = below(10); i > 0; --i) {
            // Up to nine sources share eight step numbers, so duplicates occur. Times reach 1000
            // ms outside the video on both sides, action ends may lie before their step, and about
            // one text in five is blank.
            CaptionSource s =
                source(below(8), between(-1000, duration + 1000),
                       below(2) ? std::optional<double>(between(-1000, duration + 2000)) : std::nullopt,
                       below(5) ? "text" : " ");
            s.top = below(2);
            s.look = at(positions[below(4)]);
            sources.push_back(s);
        }
        std::vector<CaptionSpan> spans;
        for (int i = below(5); i > 0; --i) {
            // Drawn once and kept, because the end is an offset from it. Offsets down to -500 also
            // produce spans that end before they start.
            const double start = between(-1000, duration + 1000);
            spans.push_back(span(start, start + between(-500, 5000), below(6) ? "free" : "",
                                 positions[below(4)],
                                 below(4) ? std::nullopt : std::optional<std::int64_t>(below(8))));
        }
        std::vector<CaptionEdit> edits;
        for (int i = below(4); i > 0; --i) {
            edits.push_back(
                CaptionEdit{below(8), below(2) ? std::optional<std::string>("edited") : std::nullopt,
                            below(2) ? std::optional<bool>(below(2)) : std::nullopt, std::nullopt});
        }
        const auto cues = CaptionBuilder::build(sources, edits, spans, duration);
        for (std::size_t i = 0; i < cues.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " cue " << i);
            const auto& c = cues[i];
            EXPECT_GT(c.endMs, c.startMs);
            EXPECT_GE(c.startMs, 0);
            EXPECT_LE(c.endMs, duration);
            EXPECT_FALSE(c.text.empty());
            if (c.isFreeText()) {
                EXPECT_FALSE(c.top);
            } else {
                // The 600 ms floor applies to step captions only; a free text may be as short as
                // its span or the clamping leaves it.
                EXPECT_GE(c.endMs - c.startMs, 600);
            }
            if (i > 0) {
                const auto& p = cues[i - 1];
                // Starts must rise, and ties must follow the step number, which is the order build
                // sorts by.
                EXPECT_TRUE(p.startMs < c.startMs || (p.startMs == c.startMs && p.step <= c.step));
            }
        }
        // Stops after the first failing round, so that one fault does not flood the log with up to
        // 2000 reports.
        if (::testing::Test::HasFailure())
            return;
    }
}

}  // namespace
}  // namespace clipmoor

namespace clipmoor {
namespace {

// Catches cue, look or layout records that do not read back as written.
TEST(CaptionCue, JSONForm) {
    // The missing weight must come out as "bold", the default of lowerThird. The missing
    // background means no box.
    CaptionLook look(CaptionPreset::lowerThird, CaptionPosition::top, CaptionSize::xl, std::nullopt,
                     CaptionColor{0.1, 0.2, 0.3, 1}, std::nullopt);
    const CaptionCue cue{800, 4800, "Tap Sign in", -2, false, look};
    // Keys are expected in alphabetical order, and the absent background has no key at all.
    EXPECT_EQ(json::encodeText(cue),
              R"({"end_ms":4800,"look":{"position":"top","preset":"lower_third","size":"xl","text":)"
              R"({"alpha":1,"blue":0.3,"green":0.2,"red":0.1},"weight":"bold"},"start_ms":800,"step":-2,)"
              R"("text":"Tap Sign in","top":false})");
    // The look's background member starts out as the shade, so this also catches a decoder that
    // leaves that default in place when the key is missing.
    EXPECT_EQ(json::decodeText<CaptionCue>(json::encodeText(cue)), cue);
    // 0.034 differs from the default font scale of 0.045, so a value lost on the way would show.
    const CaptionLayout layout{SafeArea::standard(), 0.034, 0.9};
    EXPECT_EQ(json::decodeText<CaptionLayout>(json::encodeText(layout)), layout);
}

}  // namespace
}  // namespace clipmoor
