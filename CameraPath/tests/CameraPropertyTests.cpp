// Random events, blocks, frames and durations with a fixed seed: whatever the planner and the track
// are given, blocks stay well-formed and the camera never leaves the canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "CameraPath/CameraTrack.h"
#include "CameraPath/ZoomPlanner.h"

namespace clipmoor {
namespace {

// Draws inputs for both tests, many of them deliberately odd. Every draw advances the one engine,
// so adding or reordering a draw changes all later rounds.
struct Random {
    std::mt19937_64 engine{20261216};

    double between(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(engine);
    }
    // The distribution includes both ends, hence n - 1. n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); }
    bool chance(double p) { return between(0, 1) < p; }

    CameraFrame frame() {
        const Size canvas{between(100, 4000), between(100, 4000)};
        // The offset and size are drawn separately, so the content may reach past the canvas. The
        // canvas is at least 100 on each side, which keeps the lower bound of 10 valid.
        const Rect content(between(0, canvas.width * 0.3), between(0, canvas.height * 0.3),
                           between(10, canvas.width), between(10, canvas.height));
        const double pad = between(0, 60);
        const Rect stage(content.x - pad, content.y - pad, content.width + 2 * pad, content.height + 2 * pad);
        return CameraFrame(canvas, content, chance(0.5) ? std::optional<Rect>(stage) : std::nullopt,
                           between(0.5, 5), chance(0.5), chance(0.5) ? between(0, canvas.height * 0.2) : 0);
    }

    ZoomPreset preset() { return ZoomPreset::allCases[static_cast<std::size_t>(below(4))]; }

    std::vector<FocusEvent> events(double durationMs) {
        std::vector<FocusEvent> out;
        const int count = below(12);
        for (int i = 0; i < count; ++i) {
            FocusEvent e;
            // Times reach 500 ms outside the video at both ends, and points lie up to 0.1 outside
            // the content.
            e.tMs = between(-500, durationMs + 500);
            e.point = Point{between(-0.1, 1.1), between(-0.1, 1.1)};
            // The remaining fifth has no rect and exercises the planner's default square around
            // the point.
            if (chance(0.8))
                e.rect = Rect(e.point.x - 0.05, e.point.y - 0.05, between(0, 0.9), between(0, 0.9));
            e.step = i;
            // The cast relies on the kinds being numbered 0 to 2, as the one for the zoom choice
            // below does.
            e.kind = static_cast<FocusEvent::Kind>(below(3));
            // The end may come up to 200 ms before the event itself.
            if (chance(0.5))
                e.endMs = e.tMs + between(-200, 4000);
            e.changesScreen = chance(0.3);
            if (chance(0.3))
                e.resultRect = Rect(between(0, 1), between(0, 1), between(0, 0.5), between(0, 0.5));
            e.zoom = static_cast<ZoomChoice>(below(3));
            out.push_back(e);
        }
        return out;
    }

    std::vector<ZoomBlock> blocks(double durationMs) {
        std::vector<ZoomBlock> out;
        const int count = below(10);
        for (int i = 0; i < count; ++i) {
            const double start = between(-1000, durationMs + 1000);
            // Blocks may end before they start, have a zoom below 1 or above the ladder, or be
            // centred outside the content, since the track has to cope with all of these.
            out.push_back(ZoomBlock{start, start + between(-500, 5000), between(-1, 6),
                                    Point{between(-0.5, 1.5), between(-0.5, 1.5)}, chance(0.85), i});
        }
        return out;
    }
};

// A failed ASSERT leaves only this helper, so the tests check HasFailure themselves. The tolerance
// absorbs rounding at the canvas edges.
void expectInsideCanvas(const CameraState& s) {
    ASSERT_TRUE(std::isfinite(s.scale) && std::isfinite(s.cx) && std::isfinite(s.cy));
    EXPECT_GE(s.scale, 1);
    const Rect v = s.visibleRect();
    EXPECT_GE(v.x, -1e-12);
    EXPECT_GE(v.y, -1e-12);
    EXPECT_LE(v.maxX(), 1 + 1e-12);
    EXPECT_LE(v.maxY(), 1 + 1e-12);
}

// Catches an inverted block, a block starting before its zoom-in could, or one ending inside the end
// margin, for any mix of events, transitions, presets and frames.
TEST(CameraProperties, PlannedBlocksAreWellFormed) {
    Random random;
    int planned = 0;
    for (int round = 0; round < 3000; ++round) {
        const CameraFrame frame = random.frame();
        const ZoomPreset preset = random.preset();
        const double duration = random.between(0, 30000);
        const auto events = random.events(duration);
        // Left unsorted on purpose, as plan sorts them itself.
        std::vector<double> transitions;
        for (int i = random.below(5); i > 0; --i)
            transitions.push_back(random.between(0, duration));
        const auto blocks = ZoomPlanner::plan(events, preset, frame, transitions, duration);
        planned += static_cast<int>(blocks.size());
        const CameraState identity = CameraState::identity();
        for (const auto& b : blocks) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ": " << b.startMs << "-" << b.endMs);
            const CameraState framing = frame.state(b.scale, b.center);
            ASSERT_TRUE(std::isfinite(b.startMs) && std::isfinite(b.endMs));
            EXPECT_GT(b.endMs, b.startMs);
            // The zoom-in ends at the block start, so starting earlier would need a move that
            // begins before time 0.
            EXPECT_GE(b.startMs, CameraTrack::moveDuration(preset, identity, framing) - 1e-6);
            // The 1000 is the end margin in milliseconds, and the zoom-out has to fit before it.
            EXPECT_LE(b.endMs, duration - 1000 - CameraTrack::moveDuration(preset, framing, identity) + 1e-6);
            EXPECT_GE(b.scale, CameraPath::zoomRangeLower);
            EXPECT_LE(b.scale, CameraPath::zoomRangeUpper);
        }
        // The planner's blocks always make a valid track.
        const CameraTrack track(blocks, preset, frame, duration);
        // Checking every seventh sample keeps 3000 rounds quick; the test below checks them all.
        for (std::size_t i = 0; i < track.samples.size(); i += 7)
            expectInsideCanvas(track.samples[i]);
        // Stops at the first bad round, so that one failure does not flood the log.
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(planned, 500);  // the rounds really exercise the planner
}

// Catches samples that leave the canvas or stop being numbers for blocks of any shape, and lookups
// that read outside the samples.
TEST(CameraProperties, TrackSamplesStayOnTheCanvas) {
    Random random;
    for (int round = 0; round < 1500; ++round) {
        const CameraFrame frame = random.frame();
        const double duration = random.between(0, 20000);
        const CameraTrack track(random.blocks(duration), random.preset(), frame, duration);
        // There are 120 samples per second plus one for the end: 2500 ms gives 301, and a partial
        // step is rounded up.
        ASSERT_EQ(track.samples.size(), static_cast<std::size_t>(std::ceil(duration / 1000 * 120)) + 1);
        for (const auto& s : track.samples)
            expectInsideCanvas(s);
        // Lookups reach a second beyond both ends, where the state must still be a valid one.
        for (int i = 0; i < 20; ++i)
            expectInsideCanvas(track.state(random.between(-1000, duration + 1000)));
        if (::testing::Test::HasFailure())
            return;
    }
}

}  // namespace
}  // namespace clipmoor
