// A storyboard of a real recording: the frames the render composition shows at the sheet's times land
// in the right cells. The recording's frames carry their index, read back from each cell; the plan is a
// plain cut, its frames the recording's own.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ExportKit/stills/Storyboard.h"
#include "ExportKitTesting/PlainCutPainter.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/Pixels.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {
namespace {

TEST(StoryboardTake, EachCellShowsTheFrameAtItsTime) {
    // Ten seconds at 30 frames a second give 300 numbered frames, with a keyframe at least every
    // 30 frames.
    const auto video =
        testing::madeOnce("storyboard-index-640x360-10s.mp4",
                          {"-f", "lavfi", "-i", testing::indexSource(640, 360, 30, 10), "-c:v", "libx264",
                           "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p"});
    RenderPlan plan;
    plan.kind = TargetKind::macos;
    plan.output.width = 640;
    plan.output.height = 360;
    plan.output.fps = 30;
    plan.sourceSize = Size{640, 360};
    // One zone covers 0 to 10000 ms at rate 1, so output time equals source time and the expected
    // index needs no mapping.
    plan.timeline.zones = {{0, 10000, 1, RateZone::Reason::action}};
    plan.timeline.segments = EditTimeline::segmentsFor(plan.timeline.zones);

    const std::vector<double> times = Storyboard::times(30, 6, std::nullopt, plan.durationMs());
    const double aspect = 640.0 / 360;
    // The grid uses the number of times actually returned and the sheet's own width and aspect, so
    // the cells computed below match the drawn ones.
    const Storyboard::Grid grid(static_cast<int>(times.size()), Storyboard::width, aspect);
    const RenderComposition composition =
        RenderComposition::make(plan, video, false, std::make_shared<testing::PlainCutPainter>(640, 360));
    // The limit is the tile's longer side, so the frames come out near the size at which the sheet
    // shows them.
    const std::vector<Bitmap> frames =
        composition.images(times, static_cast<int>(std::max(grid.tile.width, grid.tile.height)));
    // Frames, tiles and times are matched by position, so a missing frame has to stop the test
    // before the sheet is drawn.
    ASSERT_EQ(frames.size(), times.size());
    std::vector<Storyboard::Tile> tiles;
    for (const double t : times)
        tiles.emplace_back(plan, TakeLog{}, t);
    const Bitmap sheet = Storyboard::draw(frames, tiles, "Index take", aspect);
    ASSERT_EQ(sheet.width(), grid.size.width);
    ASSERT_EQ(sheet.height(), grid.size.height);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const int c = static_cast<int>(i) % grid.columns;
        const int r = static_cast<int>(i) / grid.columns;
        // Columns start 12 pixels in and are 12 apart; rows start under the 46-pixel header and
        // are 36 apart, which leaves room for the label. With tile width w, the second column
        // begins at 24 + w.
        const pixels::PixelRect cell{12 + c * (static_cast<int>(grid.tile.width) + 12),
                                     46 + r * (static_cast<int>(grid.tile.height) + 36),
                                     static_cast<int>(grid.tile.width), static_cast<int>(grid.tile.height)};
        // A frame stays up until the next one starts, so the time is rounded down: 1650 ms * 30 /
        // 1000 = 49.5 shows frame 49.
        const int expected = static_cast<int>(std::floor(times[i] * 30 / 1000));
        EXPECT_EQ(testing::readIndex(pixels::sub(sheet.view(), cell)), expected) << i << " at " << times[i];
    }
}

}  // namespace
}  // namespace clipmoor
