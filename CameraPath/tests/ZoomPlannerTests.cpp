#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CameraPath/CameraTrack.h"
#include "CameraPath/ZoomPlanner.h"

namespace clipmoor {
namespace {

const CameraFrame unitFrame = CameraFrame::unit(false);
const CameraState identity = CameraState::identity();

FocusEvent tap(double tMs, Point point, double side, std::int64_t step = 0) {
    FocusEvent event;
    event.tMs = tMs;
    event.point = point;
    event.rect = Rect(point.x - side / 2, point.y - side / 2, side, side);
    event.step = step;
    return event;
}

FocusEvent typing(double tMs, std::optional<double> endMs, Point point, double side) {
    FocusEvent event = tap(tMs, point, side);
    event.kind = FocusEvent::Kind::type;
    event.endMs = endMs;
    return event;
}

FocusEvent forced(FocusEvent event) {
    event.zoom = ZoomChoice::on;
    return event;
}

FocusEvent changing(FocusEvent event) {
    event.changesScreen = true;
    return event;
}

double zoomIn(const ZoomBlock& block, ZoomPreset preset = ZoomPreset::standard,
              const CameraFrame& frame = unitFrame) {
    return CameraTrack::moveDuration(preset, identity, frame.state(block.scale, block.center));
}

double zoomOut(const ZoomBlock& block, ZoomPreset preset = ZoomPreset::standard,
               const CameraFrame& frame = unitFrame) {
    return CameraTrack::moveDuration(preset, frame.state(block.scale, block.center), identity);
}

// Catches the padding, fill, cap, snapping or typing cap being wrong.
TEST(ZoomPlanner, ZoomLevels) {
    const CameraFrame desktop = CameraFrame::unit(true);
    struct Case {
        const char* name;
        double side;
        bool typing, isForced;
        ZoomPreset preset;
        const CameraFrame* frame;
        std::optional<double> zoom;
    };
    const Case cases[] = {
        {"small button, iOS cap", 0.1, false, false, ZoomPreset::standard, &unitFrame, 1.8},
        {"small button, Mac cap", 0.1, false, false, ZoomPreset::standard, &desktop, 2.5},
        {"typing, iOS cap 1.53", 0.1, true, false, ZoomPreset::standard, &unitFrame, 1.5},
        {"typing, Mac cap 2.125", 0.1, true, false, ZoomPreset::standard, &desktop, 2.0},
        {"punchy, Mac cap", 0.02, false, false, ZoomPreset::punchy, &desktop, 2.8},
        {"punchy typing, Mac cap 2.38", 0.02, true, false, ZoomPreset::punchy, &desktop, 2.2},
        // want = 0.7 / (0.4 + 0.14) = 1.296: the lowest level.
        {"large rect", 0.4, false, false, ZoomPreset::standard, &unitFrame, 1.25},
        {"too large for any level", 0.6, false, false, ZoomPreset::standard, &unitFrame, std::nullopt},
        {"forced too large gets the lowest level", 1.0, false, true, ZoomPreset::standard, &unitFrame, 1.25},
        // Forced: half the padding and fill 0.9: 0.9 / (0.4 + 0.07) = 1.91.
        {"forced fills more", 0.4, false, true, ZoomPreset::standard, &unitFrame, 1.8},
        {"off caps at 1", 0.1, false, false, ZoomPreset::off, &unitFrame, std::nullopt},
        {"subtle below default", 0.1, false, false, ZoomPreset::subtle, &unitFrame, 1.5},
        // Subtle fills less: 0.55 / 0.54 is below the lowest level.
        {"subtle fills less", 0.4, false, false, ZoomPreset::subtle, &unitFrame, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoomPlanner::zoom(c.side, c.side, c.typing, c.isForced, c.preset, *c.frame), c.zoom);
    }
    // Snapping forgives rounding: a want of exactly 2.0 minus a hair is still 2.0.
    const CameraFrame capped(Size{1, 1}, Rect(0, 0, 1, 1), std::nullopt, 2.0 - 1e-12, true, 0);
    EXPECT_EQ(ZoomPlanner::zoom(0.01, 0.01, false, false, ZoomPreset::standard, capped), 2.0);
}

// Catches the subtle step-down missing when the maximum canvas scale limits both presets to 1.5.
TEST(ZoomPlanner, SubtleStepsBelowDefault) {
    const CameraFrame limited(Size{1, 1}, Rect(0, 0, 1, 1), std::nullopt, 1.5, false, 0);
    EXPECT_EQ(ZoomPlanner::zoom(0.1, 0.1, false, false, ZoomPreset::standard, limited), 1.5);
    EXPECT_EQ(ZoomPlanner::zoom(0.1, 0.1, false, false, ZoomPreset::subtle, limited), 1.25);
    // A forced request is not stepped down.
    EXPECT_EQ(ZoomPlanner::zoom(0.1, 0.1, false, true, ZoomPreset::subtle, limited), 1.5);
    // Both at the lowest level: subtle has nothing lower and keeps it.
    const CameraFrame lowest(Size{1, 1}, Rect(0, 0, 1, 1), std::nullopt, 1.3, false, 0);
    EXPECT_EQ(ZoomPlanner::zoom(0.1, 0.1, false, false, ZoomPreset::standard, lowest), 1.25);
    EXPECT_EQ(ZoomPlanner::zoom(0.1, 0.1, false, false, ZoomPreset::subtle, lowest), 1.25);
    // Mac: subtle caps at 1.8, default gives 2.5; no step-down needed.
    EXPECT_EQ(ZoomPlanner::zoom(0.1, 0.1, false, false, ZoomPreset::subtle, CameraFrame::unit(true)), 1.8);
}

// Catches blocks planned without anything to plan.
TEST(ZoomPlanner, NothingToPlan) {
    const FocusEvent event = tap(5000, {0.5, 0.5}, 0.1);
    FocusEvent off = event;
    off.zoom = ZoomChoice::off;
    EXPECT_TRUE(ZoomPlanner::plan({event}, ZoomPreset::off, unitFrame, {}, 20000).empty());
    EXPECT_TRUE(ZoomPlanner::plan({}, ZoomPreset::standard, unitFrame, {}, 20000).empty());
    EXPECT_TRUE(ZoomPlanner::plan({off, off}, ZoomPreset::standard, unitFrame, {}, 20000).empty());
    EXPECT_TRUE(ZoomPlanner::plan({event}, ZoomPreset::standard, unitFrame, {}, std::nan("")).empty());
}

// Catches a wrong lead-in or hold for a plain tap.
TEST(ZoomPlanner, SingleTap) {
    const auto blocks =
        ZoomPlanner::plan({tap(5000, {0.5, 0.5}, 0.1, 3)}, ZoomPreset::standard, unitFrame, {}, 20000);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].startMs, 4700);
    EXPECT_EQ(blocks[0].endMs, 6500);
    EXPECT_EQ(blocks[0].scale, 1.8);
    EXPECT_NEAR(blocks[0].center.x, 0.5, 1e-12);
    EXPECT_NEAR(blocks[0].center.y, 0.5, 1e-12);
    EXPECT_TRUE(blocks[0].enabled);
    EXPECT_EQ(blocks[0].step, 3);
}

// Catches a screen change not shortening the lead and hold, and the short block kept at a low zoom.
TEST(ZoomPlanner, TapThatChangesTheScreen) {
    const auto blocks =
        ZoomPlanner::plan({changing(tap(5000, {0.5, 0.5}, 0.1))}, ZoomPreset::standard, unitFrame, {}, 20000);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].startMs, 4400);
    EXPECT_EQ(blocks[0].endMs, 5200);
    // 800 ms at zoom 1.25 is not worth it.
    EXPECT_TRUE(
        ZoomPlanner::plan({changing(tap(5000, {0.5, 0.5}, 0.4))}, ZoomPreset::standard, unitFrame, {}, 20000)
            .empty());
}

// Catches a forced shot refused for a large rect or for a block shorter than 700 ms.
TEST(ZoomPlanner, ForcedShotsGetTheLowestLevelAndShortBlocks) {
    const FocusEvent big = forced(tap(5000, {0.5, 0.5}, 1.0));
    // Out of 1.25 at the centre: 0.6 + 0.55 ln 1.25 = 722.73 ms. End at the margin 400 ms after the start.
    const double out = CameraTrack::moveDuration(ZoomPreset::standard, CameraState{1.25, 0.5, 0.5}, identity);
    const double duration = 4700 + 400 + out + 1000;
    const auto blocks = ZoomPlanner::plan({big}, ZoomPreset::standard, unitFrame, {}, duration);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].scale, 1.25);
    EXPECT_NEAR(blocks[0].endMs - blocks[0].startMs, 400, 1e-6);
    // 300 ms is the shortest forced block.
    EXPECT_EQ(ZoomPlanner::plan({big}, ZoomPreset::standard, unitFrame, {}, duration - 101).size(), 0u);
    EXPECT_EQ(ZoomPlanner::plan({big}, ZoomPreset::standard, unitFrame, {}, duration - 99).size(), 1u);
    // Not forced, the same rect gets no shot at all.
    EXPECT_TRUE(
        ZoomPlanner::shots({tap(5000, {0.5, 0.5}, 1.0)}, ZoomPreset::standard, unitFrame, {}).empty());
}

// Catches an off-by-one in the merge window.
TEST(ZoomPlanner, TapsMergeWithinThreeSeconds) {
    for (const auto& [gap, count] : {std::pair{3000.0, 1u}, std::pair{3001.0, 2u}}) {
        SCOPED_TRACE(gap);
        const auto shots = ZoomPlanner::shots({tap(1000, {0.4, 0.5}, 0.1), tap(1000 + gap, {0.6, 0.5}, 0.1)},
                                              ZoomPreset::standard, unitFrame, {});
        EXPECT_EQ(shots.size(), count);
    }
    const auto merged = ZoomPlanner::shots({tap(1000, {0.4, 0.5}, 0.1), tap(2000, {0.6, 0.5}, 0.1)},
                                           ZoomPreset::standard, unitFrame, {});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].events.size(), 2u);
    EXPECT_NEAR(merged[0].rect.x, 0.35, 1e-12);
    EXPECT_NEAR(merged[0].rect.width, 0.3, 1e-12);
    // A much larger zoom drop than 0.75 keeps them apart.
    EXPECT_EQ(ZoomPlanner::shots({tap(1000, {0.5, 0.5}, 0.02), tap(2000, {0.5, 0.5}, 0.4)},
                                 ZoomPreset::standard, unitFrame, {})
                  .size(),
              2u);
}

// Catches a shot spanning a screen transition and a zoom-in that starts before the screen settled.
TEST(ZoomPlanner, TransitionSeparatesShotsAndDelaysTheNextZoom) {
    EXPECT_EQ(ZoomPlanner::shots({tap(2000, {0.3, 0.5}, 0.1), tap(3000, {0.7, 0.5}, 0.1)},
                                 ZoomPreset::standard, unitFrame, {2500})
                  .size(),
              2u);
    const std::vector<FocusEvent> events{tap(1500, {0.3, 0.5}, 0.1), tap(4500, {0.7, 0.5}, 0.1)};
    const auto blocks = ZoomPlanner::plan(events, ZoomPreset::standard, unitFrame, {4000}, 20000);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_NEAR(blocks[1].startMs, 4000 + 400 + zoomIn(blocks[1]), 1e-9);
    // The first zoom is over when the screen changes.
    EXPECT_LE(blocks[0].endMs, 4000 - zoomOut(blocks[0]) + 1e-9);
    // Transitions may come in any order.
    EXPECT_EQ(ZoomPlanner::plan(events, ZoomPreset::standard, unitFrame, {9000, 4000}, 20000),
              ZoomPlanner::plan(events, ZoomPreset::standard, unitFrame, {4000, 9000}, 20000));
}

// Catches typing caps applied to mixed shots, and typing holds counted from the start of typing.
TEST(ZoomPlanner, TypingCapOnlyForAllTypingShots) {
    const auto allTyping =
        ZoomPlanner::shots({typing(1000, 2500, {0.5, 0.5}, 0.1), typing(3000, 4000, {0.5, 0.55}, 0.1)},
                           ZoomPreset::standard, unitFrame, {});
    ASSERT_EQ(allTyping.size(), 1u);
    EXPECT_EQ(allTyping[0].zoom, 1.5);
    const auto mixed = ZoomPlanner::shots({typing(1000, 2500, {0.5, 0.5}, 0.1), tap(3000, {0.5, 0.55}, 0.1)},
                                          ZoomPreset::standard, unitFrame, {});
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0].zoom, 1.8);
    // Typing leads by 400 and holds 700 after its end.
    const auto blocks =
        ZoomPlanner::plan({typing(5000, 9000, {0.5, 0.5}, 0.1)}, ZoomPreset::standard, unitFrame, {}, 30000);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].startMs, 4600);
    EXPECT_EQ(blocks[0].endMs, 9700);
}

// Catches a block running into the end margin, and a block kept when the margin leaves it too short.
TEST(ZoomPlanner, EndMargin) {
    const FocusEvent event = tap(8000, {0.5, 0.5}, 0.1);
    const auto kept = ZoomPlanner::plan({event}, ZoomPreset::standard, unitFrame, {}, 10500);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NEAR(kept[0].endMs, 10500 - 1000 - zoomOut(kept[0]), 1e-9);
    EXPECT_TRUE(ZoomPlanner::plan({event}, ZoomPreset::standard, unitFrame, {}, 10000).empty());
}

// Catches a first zoom-in that would have to start before the video does.
TEST(ZoomPlanner, FirstBlockStartsNoEarlierThanItsZoomIn) {
    const auto blocks =
        ZoomPlanner::plan({tap(100, {0.5, 0.5}, 0.1)}, ZoomPreset::standard, unitFrame, {}, 10000);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_NEAR(blocks[0].startMs, zoomIn(blocks[0]), 1e-9);
    EXPECT_NEAR(blocks[0].startMs, 600 + 550 * std::log(1.8), 1e-6);
}

// Catches the centre of a block not being the one the camera really shows.
TEST(ZoomPlanner, BlockCentreIsTheWindowCentre) {
    const auto blocks =
        ZoomPlanner::plan({tap(5000, {0.98, 0.02}, 0.02)}, ZoomPreset::standard, unitFrame, {}, 20000);
    ASSERT_EQ(blocks.size(), 1u);
    // At 1.8 the window is 1/1.8 wide; its centre can come no nearer the edge than half of that.
    EXPECT_NEAR(blocks[0].center.x, 1 - 0.5 / 1.8, 1e-12);
    EXPECT_NEAR(blocks[0].center.y, 0.5 / 1.8, 1e-12);
}

// Catches the previous block not being moved so that the camera travels straight to the next shot.
TEST(ZoomPlanner, CloseShotsTravelDirectly) {
    const auto blocks = ZoomPlanner::plan({tap(2000, {0.3, 0.5}, 0.1), tap(5500, {0.7, 0.5}, 0.1)},
                                          ZoomPreset::standard, unitFrame, {}, 20000);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].startMs, 5200);
    const double direct =
        CameraTrack::moveDuration(ZoomPreset::standard, unitFrame.state(blocks[0].scale, blocks[0].center),
                                  unitFrame.state(blocks[1].scale, blocks[1].center));
    EXPECT_NEAR(blocks[0].endMs, 5200 - direct, 1e-9);
}

// Catches a forced shot dropped instead of cutting into the previous block when there is no time to
// travel directly, and an unforced one kept.
TEST(ZoomPlanner, ForcedShotMovesThePreviousEnd) {
    const FocusEvent first = changing(tap(2000, {0.3, 0.5}, 0.1));
    const FocusEvent second = tap(2500, {0.7, 0.5}, 0.1);
    const auto unforced = ZoomPlanner::plan({first, second}, ZoomPreset::standard, unitFrame, {}, 20000);
    ASSERT_EQ(unforced.size(), 1u);
    EXPECT_EQ(unforced[0].startMs, 1400);
    EXPECT_EQ(unforced[0].endMs, 2200);
    const auto blocks =
        ZoomPlanner::plan({first, forced(second)}, ZoomPreset::standard, unitFrame, {}, 20000);
    ASSERT_EQ(blocks.size(), 2u);
    // The previous block lasts until 300 ms after its last event (at least 700 ms after its start).
    EXPECT_EQ(blocks[0].endMs, 2300);
    const double direct =
        CameraTrack::moveDuration(ZoomPreset::standard, unitFrame.state(blocks[0].scale, blocks[0].center),
                                  unitFrame.state(blocks[1].scale, blocks[1].center));
    EXPECT_NEAR(blocks[1].startMs, 2300 + direct, 1e-9);
}

// Catches a revealing block not leaving time at full view before the next zoom.
TEST(ZoomPlanner, RevealPausesBeforeTheNextShot) {
    FocusEvent first = tap(2000, {0.2, 0.2}, 0.1);
    first.resultRect = Rect(0.7, 0.7, 0.2, 0.2);  // far outside a 1.8 window around the button
    const auto shots = ZoomPlanner::shots({first}, ZoomPreset::standard, unitFrame, {});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(shots[0].reveals);
    const auto blocks =
        ZoomPlanner::plan({first, tap(4500, {0.5, 0.5}, 0.1)}, ZoomPreset::standard, unitFrame, {}, 20000);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].startMs, 1400);  // reveal lead 600
    EXPECT_EQ(blocks[0].endMs, 2200);    // 200 after the event
    EXPECT_NEAR(blocks[1].startMs, 2200 + zoomOut(blocks[0]) + 700 + zoomIn(blocks[1]), 1e-9);
    // A result inside the window (grown by the margin) does not reveal.
    first.resultRect = Rect(0.15, 0.15, 0.1, 0.1);
    EXPECT_FALSE(ZoomPlanner::shots({first}, ZoomPreset::standard, unitFrame, {})[0].reveals);
}

void expectWellFormed(const std::vector<ZoomBlock>& blocks, ZoomPreset preset, const CameraFrame& frame,
                      double durationMs) {
    for (const auto& b : blocks) {
        SCOPED_TRACE(::testing::Message() << b.startMs << "-" << b.endMs << " x" << b.scale);
        ASSERT_TRUE(std::isfinite(b.startMs) && std::isfinite(b.endMs) && std::isfinite(b.center.x) &&
                    std::isfinite(b.center.y));
        EXPECT_GT(b.endMs, b.startMs);
        EXPECT_TRUE(b.enabled);
        EXPECT_NE(std::find(CameraPath::zoomLevels.begin(), CameraPath::zoomLevels.end(), b.scale),
                  CameraPath::zoomLevels.end());
        EXPECT_GE(b.startMs, zoomIn(b, preset, frame) - 1e-6);
        EXPECT_LE(b.endMs, durationMs - 1000 - zoomOut(b, preset, frame) + 1e-6);
    }
}

// Fault kept as found: under the rule as first written, the transition at 3204 pushed the first
// block's start past its last event and the direct move to the third shot then set that block's end
// before its start (4515.4 to 4416.2).
TEST(ZoomPlanner, DirectMoveNeverEndsThePreviousBlockBeforeItStarts) {
    const std::vector<FocusEvent> events{tap(3264, {0.9, 0.9}, 0.6), tap(3864, {0.9, 0.3}, 0.25),
                                         tap(5664, {0.2, 0.8}, 0.2)};
    const auto blocks = ZoomPlanner::plan(events, ZoomPreset::standard, unitFrame, {3204}, 10764);
    ASSERT_FALSE(blocks.empty());
    expectWellFormed(blocks, ZoomPreset::standard, unitFrame, 10764);
    for (const auto& b : blocks)
        EXPECT_GE(b.endMs - b.startMs, 700 - 1e-9);
}

// Fault kept as found: a forced shot near the end moved the previous block's end to 5166.9, past the
// end margin, and was then dropped; the move stayed.
TEST(ZoomPlanner, ShotDroppedNearTheEndLeavesNoBlockPastTheMargin) {
    const std::vector<FocusEvent> events{tap(3481, {0.8, 0.6}, 0.1), forced(tap(6181, {0.5, 1.0}, 0.2))};
    const auto blocks = ZoomPlanner::plan(events, ZoomPreset::standard, unitFrame, {}, 6881);
    ASSERT_EQ(blocks.size(), 1u);
    expectWellFormed(blocks, ZoomPreset::standard, unitFrame, 6881);
}

// Fault: events or transitions at times that are no number would break the sort; they are left out.
TEST(ZoomPlanner, NonFiniteTimesAreLeftOut) {
    const double nan = std::nan("");
    const FocusEvent good = tap(5000, {0.5, 0.5}, 0.1);
    FocusEvent noTime = good;
    noTime.tMs = nan;
    FocusEvent noPlace = tap(6000, {nan, 0.5}, 0.1);
    FocusEvent badRect = tap(7000, {0.5, 0.5}, 0.1);
    badRect.rect = Rect(nan, 0, 0.1, 0.1);
    const auto expected = ZoomPlanner::plan({good}, ZoomPreset::standard, unitFrame, {}, 20000);
    EXPECT_EQ(ZoomPlanner::plan({noTime, good, noPlace}, ZoomPreset::standard, unitFrame, {nan}, 20000),
              expected);
    expectWellFormed(ZoomPlanner::plan({good, badRect}, ZoomPreset::standard, unitFrame, {nan, 1e300}, 20000),
                     ZoomPreset::standard, unitFrame, 20000);
}

}  // namespace
}  // namespace clipmoor
