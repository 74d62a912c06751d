// A phone-sized portrait recording (1179 × 2556, an odd width, so 4:4:4): probed like ffprobe reads
// it, and grabbed fitted into a box without ever being enlarged. Slow: the fixture is 3 megapixels.
#include <gtest/gtest.h>

#include "MediaIO/FrameGrabber.h"
#include "MediaIO/MediaProbe.h"
#include "MediaIOTesting/MediaFixtures.h"

namespace clipmoor {
namespace {

using testing::fixture;
using testing::number;

TEST(TallMovieTests, ProbeAgreesWithFFprobe) {
    const auto info = MediaProbe::probe(fixture("tall.mp4"));
    const auto video = testing::stream(testing::ffprobe(fixture("tall.mp4"), true), "video");
    EXPECT_EQ(info.width, 1179);
    EXPECT_EQ(info.height, 2556);
    EXPECT_EQ(info.frames, number(video, "nb_read_packets"));
    EXPECT_EQ(info.profile, 244);  // High 4:4:4 Predictive
    EXPECT_EQ(info.level, number(video, "level"));
}

TEST(TallMovieTests, MaxSizeFitsTheShapeAndNeverEnlarges) {
    FrameGrabber grabber(fixture("tall.mp4"));
    auto fitted = grabber.grab(0, 0, 0, 500);
    EXPECT_EQ(fitted.image.height(), 500);
    EXPECT_EQ(fitted.image.width(), 231);  // 1179 × 500 / 2556
    auto natural = grabber.grab(0, 0, 0, 5000);
    EXPECT_EQ(natural.image.width(), 1179);
    EXPECT_EQ(natural.image.height(), 2556);
    EXPECT_EQ(testing::readIndex(natural.image.view()), 0);
}

}  // namespace
}  // namespace clipmoor
