// Which frame a grab returns for a time and its tolerances, at the edges, past the end, after
// backward jumps; turned and fitted pictures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"
#include "MediaIO/FrameGrabber.h"
#include "MediaIOTesting/MediaFixtures.h"

namespace clipmoor {
namespace {

using testing::fixture;

struct Case {
    double t, before, after;
    int index;  // -1: no frame meets the window
};

void check(FrameGrabber& grabber, const Case& c, double startMs = 0) {
    SCOPED_TRACE(::testing::Message() << "t=" << c.t << " before=" << c.before << " after=" << c.after);
    try {
        const auto picture = grabber.grab(c.t, c.before, c.after);
        EXPECT_EQ(testing::readIndex(picture.image.view()), c.index);
        EXPECT_NEAR(picture.timeMs, startMs + c.index * 1000.0 / 30.0, 0.01);
    } catch (const ToolError& error) {
        EXPECT_EQ(c.index, -1) << error.hint;
        EXPECT_EQ(error.code, "not_found");
    }
}

TEST(FrameGrabberTests, AscendingRequestsTakeTheFrameShownAndNeverSeek) {
    // 60 frames at 30 fps: frame n is shown from n × 33.3 ms; the last until 2000 ms.
    const Case cases[] = {
        {0, 0, 0, 0},     {10, 0, 0, 0},      {33.4, 0, 0, 1},    {50, 0, 0, 1},
        {66.7, 0, 0, 2},  {1000, 0, 0, 30},   {1999, 0, 0, 59},   {1999.9, 2000, 0, 59},
        {2000, 0, 0, -1}, {2000, 0.5, 0, 59}, {2600, 599, 0, -1}, {2600, 601, 0, 59},
    };
    FrameGrabber grabber(fixture("idx30.mp4"));
    for (const auto& c : cases)
        check(grabber, c);
    EXPECT_EQ(grabber.seekCount(), 0);
}

TEST(FrameGrabberTests, AVariableRateMovieShowsEachFrameUntilTheNext) {
    // vfr.mp4 leaves out every frame n with n % 3 == 1, as a recorder leaves out dropped ticks: frame 0
    // is shown until frame 2 at 66.7 ms, frame 57 until frame 59, which lasts until 2000 ms.
    const Case cases[] = {
        {40, 0, 0, 0}, {66, 0, 0, 0}, {67, 0, 0, 2}, {100, 0, 0, 3}, {1960, 0, 0, 57}, {1999, 0, 0, 59},
    };
    FrameGrabber grabber(fixture("vfr.mp4"));
    for (const auto& c : cases)
        check(grabber, c);
    EXPECT_EQ(grabber.seekCount(), 0);
}

TEST(FrameGrabberTests, BackwardJumpsSeekAndStillFindTheRightFrame) {
    FrameGrabber grabber(fixture("idx30.mp4"));
    const Case cases[] = {
        {1500, 0, 0, 45}, {100, 0, 0, 3}, {1999, 0, 0, 59}, {0, 0, 0, 0}, {40, 0, 0, 1},
    };
    for (const auto& c : cases)
        check(grabber, c);
    EXPECT_EQ(grabber.seekCount(), 2);
}

TEST(FrameGrabberTests, BeforeTheFirstFrameOnlyTheToleranceAfterHelps) {
    // edit.mp4's picture starts at 500 ms; the last request jumps back before the first key frame.
    FrameGrabber grabber(fixture("edit.mp4"));
    const Case cases[] = {{100, 2000, 0, -1}, {100, 0, 399, -1}, {100, 0, 400, 0},
                          {520, 0, 0, 0},     {540, 0, 0, 1},    {90, 0, 410, 0}};
    for (const auto& c : cases)
        check(grabber, c, 500);
}

TEST(FrameGrabberTests, TurnedMovieComesOutAsFFmpegShowsIt) {
    const auto movie = fixture("rot90.mp4");
    const auto raw = Shell::runChecked(
        testing::ffmpegPath(), {"-nostdin", "-v", "error", "-i", movie.string(), "-frames:v", "1", "-f",
                                "rawvideo", "-pix_fmt", "bgra", "-"});
    FrameGrabber grabber(movie);
    const auto picture = grabber.grab(0, 0, 0);
    ASSERT_EQ(picture.image.width(), 96);
    ASSERT_EQ(picture.image.height(), 160);
    ASSERT_EQ(raw.stdout.size(), 96u * 160u * 4u);
    double difference = 0;
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 96; ++x) {
            const auto* ours = picture.image.view().pixel(x, y);
            const auto* theirs = reinterpret_cast<const std::uint8_t*>(raw.stdout.data()) + (y * 96 + x) * 4;
            difference += std::abs(ours[1] - theirs[1]);
        }
    }
    EXPECT_LT(difference / (96 * 160), 8.0);
}

}  // namespace
}  // namespace clipmoor
