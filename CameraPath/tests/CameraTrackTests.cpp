#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "CameraPath/CameraTrack.h"

namespace clipmoor {
namespace {

const CameraFrame unit = CameraFrame::unit(false);

ZoomBlock block(double startMs, double endMs, double scale, Point center = Point{0.5, 0.5},
                bool enabled = true) {
    return ZoomBlock{startMs, endMs, scale, center, enabled, std::nullopt};
}

// Catches a wrong duration formula: every worked number, and pace applied outside the clamp.
TEST(CameraTrack, MoveDurations) {
    const CameraState id = CameraState::identity();
    const CameraState zoomed{2, 0.5, 0.5};
    struct Case {
        const char* name;
        ZoomPreset preset;
        CameraState from, to;
        double ms;
    };
    const Case cases[] = {
        {"identity to identity", ZoomPreset::standard, id, id, 600},
        {"zoom in, default", ZoomPreset::standard, id, zoomed, 981.23},
        {"zoom in, subtle", ZoomPreset::subtle, id, zoomed, 1128.42},
        {"zoom in, punchy", ZoomPreset::punchy, id, zoomed, 834.05},
        {"pan at 2 across 0.4", ZoomPreset::standard, CameraState{2, 0.3, 0.5}, CameraState{2, 0.7, 0.5},
         800},
        {"zoom out, default", ZoomPreset::standard, zoomed, id, 981.23},
        // raw clamps at 1.1 before the pace: 1.1 * 1.15.
        {"long move, subtle", ZoomPreset::subtle, id, CameraState{4, 0.1, 0.1}, 1265},
        {"identity to identity, punchy", ZoomPreset::punchy, id, id, 510},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(CameraTrack::moveDuration(c.preset, c.from, c.to), c.ms, 0.005);
    }
}

// Catches a wrong easing constant or missing clamp.
TEST(CameraTrack, Easing) {
    EXPECT_NEAR(CameraTrack::ease(0.25), 0.52596, 5e-6);
    EXPECT_NEAR(CameraTrack::ease(0.5), 0.87046, 5e-6);
    EXPECT_DOUBLE_EQ(CameraTrack::ease(0), 0);
    EXPECT_DOUBLE_EQ(CameraTrack::ease(1), 1);
    EXPECT_DOUBLE_EQ(CameraTrack::ease(-3), 0);
    EXPECT_DOUBLE_EQ(CameraTrack::ease(7), 1);
    EXPECT_DOUBLE_EQ(CameraTrack::ease(std::nan("")), 0);
}

// Catches a missing or wrong dip on a long pan between two zoomed blocks.
TEST(CameraTrack, LongPanBetweenZoomedBlocksDips) {
    // Scale 2.5 on the unit frame: centres 0.2 and 0.8 are the window's limits, 0.6 apart.
    const auto moves =
        CameraTrack::moves({block(1000, 2000, 2.5, {0.2, 0.5}), block(2500, 4000, 2.5, {0.8, 0.5})},
                           ZoomPreset::standard, unit, 10000);
    ASSERT_EQ(moves.size(), 3u);
    const CameraTrack::Move& pan = moves[1];
    EXPECT_NEAR(pan.from.cx, 0.2, 1e-12);
    EXPECT_NEAR(pan.to.cx, 0.8, 1e-12);
    EXPECT_NEAR(pan.dip, 0.56798, 5e-6);
    EXPECT_NEAR(std::exp(std::log(2.5) - pan.dip), 1.4167, 5e-5);
    // Half-way through the eased move (ease = 0.5) the scale is the dip scale, 0.85 / 0.6.
    double low = 0, high = 1;
    for (int i = 0; i < 80; ++i) {
        const double mid = (low + high) / 2;
        (CameraTrack::ease(mid) < 0.5 ? low : high) = mid;
    }
    const CameraState half = pan.state(pan.startMs + low * (pan.endMs - pan.startMs));
    EXPECT_NEAR(half.scale, 0.85 / 0.6, 1e-6);
    EXPECT_NEAR(half.cx, 0.5, 1e-9);
    // No dip when a side is at full view or the pan is short.
    EXPECT_EQ(moves[0].dip, 0);
    EXPECT_EQ(moves[2].dip, 0);
}

// Catches a non-identity sample without blocks and a lookup on an empty track.
TEST(CameraTrack, NoBlocksIsTheFullViewEverywhere) {
    const CameraTrack track({}, ZoomPreset::standard, unit, 2000);
    EXPECT_EQ(track.samples.size(), 241u);
    for (const auto& s : track.samples)
        EXPECT_EQ(s, CameraState::identity());
    for (double t : {-5.0, 0.0, 999.0, 5000.0})
        EXPECT_EQ(track.state(t), CameraState::identity());
    EXPECT_EQ(CameraTrack().state(100), CameraState::identity());
    EXPECT_EQ(CameraTrack({}, ZoomPreset::standard, unit, 0).samples.size(), 1u);
    EXPECT_EQ(CameraTrack({}, ZoomPreset::standard, unit, 1).samples.size(), 2u);
}

// Catches disabled blocks being followed and skipped blocks still moving the camera.
TEST(CameraTrack, DisabledAndOvertakenBlocksAreIgnored) {
    const auto base = CameraTrack::moves({block(2000, 4000, 2)}, ZoomPreset::standard, unit, 10000);
    EXPECT_EQ(CameraTrack::moves({block(2000, 4000, 2), block(5000, 6000, 2.5, {0.1, 0.1}, false)},
                                 ZoomPreset::standard, unit, 10000),
              base);
    // The second block ends before the first block's framing was left.
    EXPECT_EQ(CameraTrack::moves({block(2000, 4000, 2), block(2500, 3500, 2.5, {0.1, 0.1})},
                                 ZoomPreset::standard, unit, 10000),
              base);
}

// Catches a zoom-in scheduled before time 0.
TEST(CameraTrack, FirstZoomNeverStartsBeforeZero) {
    const auto moves = CameraTrack::moves({block(300, 3000, 2)}, ZoomPreset::standard, unit, 10000);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].startMs, 0);
    EXPECT_NEAR(moves[0].endMs, 981.23, 0.005);
    EXPECT_EQ(moves[0].from, CameraState::identity());
    EXPECT_NEAR(moves[0].to.scale, 2, 1e-12);
}

// Catches a missing return to the full view between blocks far apart, and a late second zoom.
TEST(CameraTrack, FarBlocksReturnToFullViewAndArriveOnTime) {
    const auto moves = CameraTrack::moves({block(2000, 3000, 2), block(8000, 9000, 2, {0.2, 0.2})},
                                          ZoomPreset::standard, unit, 10000);
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[1].startMs, 3000);
    EXPECT_EQ(moves[1].to, CameraState::identity());
    EXPECT_NEAR(moves[1].endMs, 3981.23, 0.005);
    EXPECT_NEAR(moves[2].endMs, 8000, 1e-9);
    EXPECT_EQ(moves[2].from, CameraState::identity());
    EXPECT_EQ(moves[3].startMs, 9000);
}

// Catches a final zoom-out added when the last block runs to the end, or missing otherwise.
TEST(CameraTrack, FinalZoomOutOnlyBeforeTheEnd) {
    EXPECT_EQ(CameraTrack::moves({block(1000, 5000, 2)}, ZoomPreset::standard, unit, 5000).size(), 1u);
    EXPECT_EQ(CameraTrack::moves({block(1000, 6000, 2)}, ZoomPreset::standard, unit, 5000).size(), 1u);
    const auto moves = CameraTrack::moves({block(1000, 4000, 2)}, ZoomPreset::standard, unit, 4500);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].startMs, 4000);
    EXPECT_GT(moves[1].endMs, 4500);  // may end after the video
}

// Catches lookups outside the samples reading out of bounds, and a missing blend between samples.
TEST(CameraTrack, StateAtClampsAndBlends) {
    const CameraTrack track({block(1000, 4000, 2, {0.3, 0.6})}, ZoomPreset::standard, unit, 5000);
    ASSERT_EQ(track.samples.size(), 601u);
    EXPECT_EQ(track.state(-100), track.samples.front());
    EXPECT_EQ(track.state(std::nan("")), track.samples.front());
    EXPECT_EQ(track.state(5000), track.samples.back());
    EXPECT_EQ(track.state(1e300), track.samples.back());
    EXPECT_EQ(track.state(std::numeric_limits<double>::infinity()), track.samples.back());
    EXPECT_EQ(track.state(-std::numeric_limits<double>::infinity()), track.samples.front());
    const double t = 500.0 / 120 * 1000 / 1000 + 50;  // between samples 6 and 7
    const double x = t / 1000 * 120;
    const auto& a = track.samples[6];
    const auto& b = track.samples[7];
    const CameraState s = track.state(t);
    EXPECT_NEAR(s.scale, a.scale + (b.scale - a.scale) * (x - 6), 1e-12);
    EXPECT_NEAR(s.cx, a.cx + (b.cx - a.cx) * (x - 6), 1e-12);
    EXPECT_EQ(track.state(3000), track.samples[360]);
    EXPECT_NEAR(track.samples[360].scale, 2, 1e-12);
}

// Fault: a duration that is negative or no number would size the samples from garbage; refused before
// anything is allocated, as is one too long to count.
TEST(CameraTrack, RefusesDurationsThatAreNotFiniteOrNegative) {
    for (double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CameraTrack({}, ZoomPreset::standard, unit, bad), std::invalid_argument);
    }
}

// Fault: a block with a time, zoom or centre that is no number would poison every later sample.
TEST(CameraTrack, BlocksWithNonFiniteValuesAreLeftOut) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const auto base = CameraTrack::moves({block(1000, 2000, 2)}, ZoomPreset::standard, unit, 5000);
    for (const ZoomBlock& bad : {block(nan, 3000, 2), block(3000, inf, 2), block(3000, 4000, nan),
                                 block(3000, 4000, 2, {nan, 0.5}), block(-inf, 500, 2)}) {
        EXPECT_EQ(CameraTrack::moves({block(1000, 2000, 2), bad}, ZoomPreset::standard, unit, 5000), base);
    }
}

}  // namespace
}  // namespace clipmoor
