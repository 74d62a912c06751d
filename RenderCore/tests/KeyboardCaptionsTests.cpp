#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FakeTextSetter.h"
#include "RenderCore/KeyboardCaptions.h"

namespace clipmoor {
namespace {

using clipmoor::testing::FakeTextSetter;

// A portrait iOS output whose recording fills it; points are movie pixels. Derived sizes: font 49, band
// height 107, small font 45, line height 103, bottom line top 1663; the bottom band of the recording
// starts at 0.56 × 1920 = 1075.2 and the top band ends at 0.19 × 1920 = 364.8.
struct Fixture {
    TakeLog log;
    RenderLayout layout{Rect(0, 0, 1080, 1920), 0, 0, 1};
    RenderOutput output{1080, 1920, 30, false, SafeArea::standard()};
    CameraTrack camera;
    FakeTextSetter text;

    Fixture() { log.target.kind = TargetKind::ios; }

    KeyboardCaptions pass() const {
        return KeyboardCaptions{log,    layout,
                                output, RenderNormalizer{1, Size{1080, 1920}},
                                camera, CaptionLayout{SafeArea::standard(), 0.045, 0.9},
                                text};
    }
    void tap(std::int64_t step, Rect rect) {
        TakeEvent event;
        event.kind = TakeEvent::Kind::tap;
        event.rect = rect;
        event.step = step;
        log.events.push_back(event);
    }
};

CaptionCue topCue(std::int64_t step, CaptionLook look = CaptionLook::standard()) {
    return CaptionCue{1000, 3000, "Save", step, true, look};
}

// "Save" at the small size is a 158 px pill; its band is 160 wide, centred, and the first scan height
// whose band clears the bottom band of the recording: 1659.4 − 52 × 13.375.
constexpr double firstClearBandY = 1659.4 - 52 * 13.375;

// An action of the step covering the whole middle of the screen leaves no band.
const Rect middle(0, 300, 1080, 800);

// Catches obstacles taken from the wrong steps, a wrong scan, or dropped cues not reported.
TEST(KeyboardCaptions, BandsAndHiddenCaptions) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> actionStep;
        bool hidden;
    };
    const Case cases[] = {{"no action", std::nullopt, false},
                          {"action of the step before is ignored", 2, false},
                          {"action of its own step", 3, true},
                          {"action of the next step", 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        if (c.actionStep)
            fixture.tap(*c.actionStep, middle);
        const auto placed = fixture.pass().place({topCue(3)});
        if (c.hidden) {
            EXPECT_TRUE(placed.cues.empty());
            EXPECT_TRUE(placed.bands.empty());
            EXPECT_EQ(placed.hidden, (std::vector<std::int64_t>{3}));
        } else {
            ASSERT_EQ(placed.cues, (std::vector<CaptionCue>{topCue(3)}));
            ASSERT_EQ(placed.bands.size(), 1u);
            ASSERT_TRUE(placed.bands[0]);
            EXPECT_EQ(placed.bands[0]->x, 460);
            EXPECT_NEAR(placed.bands[0]->y, firstClearBandY, 1e-9);
            EXPECT_EQ(placed.bands[0]->width, 160);
            EXPECT_EQ(placed.bands[0]->height, 107);
            EXPECT_TRUE(placed.hidden.empty());
        }
    }
}

// Catches cues revisited that must stay put, and bands or hidden steps out of step with the cue list.
TEST(KeyboardCaptions, OnlyAutomaticStepCaptionsAtTheTopAreRevisited) {
    Fixture fixture;
    fixture.tap(3, middle);
    const CaptionLook explicitTop(CaptionPreset::pill, CaptionPosition::top, CaptionSize::m, std::nullopt,
                                  CaptionColor::white(), CaptionColor::shade());
    CaptionCue bottom = topCue(1);
    bottom.top = false;
    const CaptionCue freeText = topCue(-1);
    const std::vector<CaptionCue> cues{topCue(3), bottom, topCue(3, explicitTop), freeText, topCue(7)};
    const auto placed = fixture.pass().place(cues);
    EXPECT_EQ(placed.cues, (std::vector<CaptionCue>{bottom, topCue(3, explicitTop), freeText, topCue(7)}));
    ASSERT_EQ(placed.bands.size(), 4u);
    EXPECT_FALSE(placed.bands[0] || placed.bands[1] || placed.bands[2]);
    EXPECT_TRUE(placed.bands[3]);
    EXPECT_EQ(placed.hidden, (std::vector<std::int64_t>{3}));

    // A Mac take, or an iOS take without top cues, passes through untouched.
    Fixture mac;
    mac.log.target.kind = TargetKind::macos;
    mac.tap(3, middle);
    const auto macPlaced = mac.pass().place(cues);
    EXPECT_EQ(macPlaced.cues, cues);
    EXPECT_EQ(macPlaced.bands, std::vector<std::optional<Rect>>(cues.size()));
    EXPECT_TRUE(macPlaced.hidden.empty());
    const auto allBottom = fixture.pass().place({bottom, bottom});
    EXPECT_EQ(allBottom.cues, (std::vector<CaptionCue>{bottom, bottom}));
    EXPECT_EQ(allBottom.bands.size(), 2u);
}

// Catches a caption kept at the top although its bottom place is free, or one that loses its times.
TEST(KeyboardCaptions, ACaptionWhoseBottomPlaceIsFreeGoesBack) {
    Fixture fixture;
    fixture.layout.content = Rect(0, 0, 1080, 1000);  // the recording ends well above the bottom line
    fixture.tap(3, Rect(0, 300, 1080, 400));
    const auto placed = fixture.pass().place({topCue(3)});
    CaptionCue expected = topCue(3);
    expected.top = false;
    EXPECT_EQ(placed.cues, (std::vector<CaptionCue>{expected}));
    EXPECT_EQ(placed.bands, (std::vector<std::optional<Rect>>{std::nullopt}));
}

// Catches off-by-one sampling, a camera that is never judged moving, or absurd cues sampled forever.
TEST(KeyboardCaptions, MomentsSampled) {
    Fixture fixture;
    const auto moments = [&](double start, double end) {
        return fixture.pass().avoidLists(CaptionCue{start, end, "x", 0, true, {}}).size();
    };
    EXPECT_EQ(moments(1000, 1300), 1u);  // 300 ms or less: once, 150 ms in
    EXPECT_EQ(moments(1000, 1100), 1u);
    EXPECT_EQ(moments(0, 1000), 8u);  // 150 … 850
    EXPECT_EQ(moments(0, 1050), 8u);  // 900 is off the grid
    EXPECT_EQ(moments(0, 1e15), static_cast<std::size_t>(KeyboardCaptions::maximumMoments));
    EXPECT_EQ(moments(std::numeric_limits<double>::quiet_NaN(), 1000), 0u);
    EXPECT_EQ(moments(0, std::numeric_limits<double>::infinity()), 0u);

    // Still for the first 500 ms, then zooming in 1.2 % per 100 ms: only 150, 250 and 350 are still.
    for (int i = 0; i < 240; ++i)
        fixture.camera.samples.push_back(CameraState{1 + 0.002 * std::max(0, i - 60), 0.5, 0.5});
    EXPECT_EQ(moments(0, 1000), 3u);
    // Moving the whole time: every sampled moment is used.
    for (int i = 0; i < 240; ++i)
        fixture.camera.samples[static_cast<std::size_t>(i)].scale = 1 + 0.002 * i;
    EXPECT_EQ(moments(0, 1000), 8u);
}

// Catches obstacles not seen through the camera, or the bezel left out of the bands.
TEST(KeyboardCaptions, ObstaclesThroughTheCamera) {
    Fixture fixture;
    fixture.layout = RenderLayout{Rect(100, 200, 800, 1400), 20, 30, 1};
    fixture.tap(0, Rect(540, 960, 0, 0));
    TakeEvent mark;
    mark.kind = TakeEvent::Kind::mark;
    mark.point = Point{540, 960};
    mark.step = 1;
    fixture.log.events.push_back(mark);
    fixture.camera.samples = {CameraState{2, 0.5, 0.5}};
    const auto lists = fixture.pass().avoidLists(CaptionCue{0, 1000, "x", 0, true, {}});
    ASSERT_EQ(lists.size(), 8u);
    const auto seen = [](Rect r) {
        return Rect((r.x - 270) * 2, (r.y - 480) * 2, r.width * 2, r.height * 2);
    };
    const CaptionObstacles expected{
        seen(Rect(100, 170, 800, 30 + 0.19 * 1400)),
        seen(Rect(100, 200 + 0.56 * 1400, 800, 0.43999999999999995 * 1400 + 30)),
        seen(Rect(0.5 * 800 + 100 - 8, 0.5 * 1400 + 200 - 8, 16, 16)),
        seen(Rect(0.45 * 800 + 100 - 8, 0.47 * 1400 + 200 - 8, 0.1 * 800 + 16, 0.06 * 1400 + 16)),
    };
    ASSERT_EQ(lists[0].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(lists[0][i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(lists[0][i].y, expected[i].y, 1e-9);
        EXPECT_NEAR(lists[0][i].width, expected[i].width, 1e-9);
        EXPECT_NEAR(lists[0][i].height, expected[i].height, 1e-9);
    }
}

// Catches the next step of the largest step number overflowing.
TEST(KeyboardCaptions, LargestStepNumber) {
    Fixture fixture;
    const auto last = std::numeric_limits<std::int64_t>::max();
    fixture.tap(last, middle);
    const auto placed = fixture.pass().place({topCue(last)});
    EXPECT_EQ(placed.hidden, (std::vector<std::int64_t>{last}));
}

// Catches a wrong tolerance, touching edges counted as overlap, or empty obstacles that block.
TEST(KeyboardCaptions, Acceptance) {
    const Rect candidate(100, 100, 100, 50);
    const Rect overlapping(150, 120, 10, 10);
    const Rect clear(500, 500, 10, 10);
    const Rect touching(200, 100, 10, 50);
    const Rect empty(120, 110, 0, 40);
    const auto lists = [&](int overlaps, int total) {
        std::vector<CaptionObstacles> result;
        for (int i = 0; i < total; ++i)
            result.push_back({i < overlaps ? overlapping : clear, clear});
        return result;
    };
    struct Case {
        const char* name;
        std::vector<CaptionObstacles> lists;
        bool fits;
    };
    const Case cases[] = {
        {"no lists", {}, true},
        {"band overlap in 1 of 5", lists(1, 5), true},
        {"band overlap in 2 of 5", lists(2, 5), false},
        {"band overlap in 1 of 4", lists(1, 4), false},
        {"bottom band counts too",
         {{clear, overlapping}, {clear, clear}, {clear, clear}, {clear, clear}, {clear, clear}},
         true},
        {"both bands of one list count once",
         {{overlapping, overlapping}, {clear, clear}, {clear, clear}, {clear, clear}, {clear, clear}},
         true},
        {"action box in one list", {{clear, clear}, {clear, clear, clear, overlapping}}, false},
        {"touching edges", {{touching, touching, touching}}, true},
        {"empty obstacle", {{empty, empty, empty}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyboardCaptions::fits(c.lists, candidate), c.fits);
    }
}

// Catches an unclamped width or the alignments tried in the wrong order.
TEST(KeyboardCaptions, BandSearchOrder) {
    Fixture fixture;
    const auto pass = fixture.pass();
    const Rect none;
    // A column down the middle blocks every centred band; the right-aligned one is tried next.
    const std::vector<CaptionObstacles> column{{none, none, Rect(300, 0, 480, 1920)}};
    const auto band = pass.findBand(column, 200, 107);
    ASSERT_TRUE(band);
    EXPECT_EQ(*band, Rect(1026 - 200, 1766.4 - 107, 200, 107));
    // Wider than the safe width: clamped to it (then all three alignments coincide).
    const auto wide = pass.findBand({}, 5000, 107);
    ASSERT_TRUE(wide);
    EXPECT_NEAR(wide->x, 54, 1e-9);
    EXPECT_NEAR(wide->width, 972, 1e-9);
    // Blocked everywhere: no band.
    EXPECT_FALSE(pass.findBand({{none, none, Rect(0, 0, 1080, 1920)}}, 200, 107));
}

}  // namespace
}  // namespace clipmoor
