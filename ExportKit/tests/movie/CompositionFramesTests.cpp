// The writers' view of a render composition: its size, rate and count, every frame once and in
// order, and a stop that fails the reading instead of ending it short.
#include <gtest/gtest.h>

#include <stop_token>

#include "ExportKit/movie/CompositionFrames.h"
#include "MediaIO/MediaFile.h"
#include "MediaIOTesting/MediaFixtures.h"

namespace clipmoor {
namespace {

// Copies the recording's frame over the output (nearest pixel), so its index blocks read back.
class CopyPainter : public FramePainter {
  public:
    void render(const ImageView& source, double, Bitmap& out) const override {
        if (out.width() != 160 || out.height() != 96)
            out = Bitmap(160, 96);
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 160; ++x) {
                const auto* from = source.pixel(x * source.width / 160, y * source.height / 96);
                std::copy(from, from + 4, out.row(y) + 4 * x);
            }
        }
    }
};

RenderComposition composition(double rawEndMs, double outEndMs) {
    RenderPlan plan;
    plan.output.width = 160;
    plan.output.height = 96;
    plan.output.fps = 30;
    plan.sourceSize = {160, 96};
    plan.timeline.segments = {{0, rawEndMs, 0, outEndMs}};
    // idx30.mp4: 60 frames at 30 fps, frame n showing n in its blocks.
    return RenderComposition::make(plan, testing::fixture("idx30.mp4"), false,
                                   std::make_shared<CopyPainter>());
}

TEST(CompositionFramesTests, EveryFrameComesOnceInOrderThenTheEnd) {
    CompositionFrames frames(composition(2000, 1000), 3);
    EXPECT_EQ(frames.width(), 160);
    EXPECT_EQ(frames.height(), 96);
    EXPECT_EQ(frames.fps(), 30);
    ASSERT_EQ(frames.frameCount(), 30);
    for (int n = 0; n < 30; ++n) {
        const ImageView frame = frames.next();
        ASSERT_FALSE(frame.empty()) << n;
        EXPECT_EQ(testing::readIndex(frame), 2 * n);
        EXPECT_EQ(frame.pixel(5, 5)[3], 255);
    }
    EXPECT_TRUE(frames.next().empty());
}

TEST(CompositionFramesTests, AStopFailsTheReadingRatherThanEndingItShort) {
    std::stop_source stop;
    CompositionFrames frames(composition(2000, 2000), 2, stop.get_token());
    ASSERT_FALSE(frames.next().empty());
    stop.request_stop();
    // Frames drawn before the stop may still come; the stream never just ends.
    EXPECT_THROW(
        {
            for (int n = 1; n < 60; ++n)
                ASSERT_FALSE(frames.next().empty());
        },
        MediaCancelled);
}

}  // namespace
}  // namespace clipmoor
