// The detectors on real decoded movies whose change points are known.
#include <gtest/gtest.h>

#include "AnalysisMovies.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/Shell.h"
#include "FocusEngine/ActivityDetector.h"
#include "FocusEngine/FrameSampler.h"
#include "FocusEngine/KeyboardDetector.h"
#include "FocusEngine/ResultDetector.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

using Kind = Activity::Kind;

// GoogleTest builds a new fixture object for each test, so no test shares its pool with another.
class AnalysisMovieTests : public ::testing::Test {
  protected:
    BlockingPool pool{1};
};

// Takes one movie through sampling, keyboard intervals and activities, in that order because the
// activities take the intervals as input.
TEST_F(AnalysisMovieTests, PhoneRecordingGivesItsChangePoints) {
    const auto& movie = testing::phoneRecording();
    const auto info = FrameSampler::info(movie);
    // 7 s at 10 fps give 70 frames. One cell covers 3 px of the 360 px width, so 780 px become 260
    // rows.
    const auto frames = FrameSampler::sample(pool, movie, FocusEngine::columns, FocusEngine::fps);
    ASSERT_EQ(frames.size(), 70u);
    EXPECT_EQ(frames[0].rows, 260);

    // The last frame with keys is at 5400, but the range ends at 5500, the first frame without
    // them. The duration matters only for a keyboard that is still up in the last frame.
    const auto keyboard = KeyboardDetector::intervals(frames, info.durationMs);
    EXPECT_EQ(keyboard, (std::vector<TimeRange>{{4000, 5500}}));

    const auto band = ActivityDetector::keyboardBand(info.width, info.height);
    ASSERT_TRUE(band);
    const auto activities = ActivityDetector::activities(frames, band, keyboard);
    ASSERT_EQ(activities.size(), 4u);
    // A change first visible at 1500 is reported from the frame before it to the frame after it,
    // 1400 to 1600. The scroll at 3000 and the keyboard coming at 4000 and going at 5500 follow
    // the same pattern.
    struct Expected {
        double startMs, endMs;
        Kind kind;
    } expected[] = {{1400, 1600, Kind::local},
                    {2900, 3100, Kind::scroll},
                    {3900, 4100, Kind::transition},
                    {5400, 5600, Kind::transition}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(activities[i].startMs, expected[i].startMs);
        EXPECT_EQ(activities[i].endMs, expected[i].endMs);
        EXPECT_EQ(activities[i].kind, expected[i].kind);
    }
    // The box, to the cell.
    EXPECT_NEAR(activities[0].rect.x, 60.0 / 360, 1e-9);
    // Rectangles are fractions of the picture. The box's edges lie on cell borders (60 / 3 = 20
    // columns, 120 / 3 = 40 rows), so the tolerance need only cover floating-point rounding.
    EXPECT_NEAR(activities[0].rect.y, 120.0 / 780, 1e-9);
    EXPECT_NEAR(activities[0].rect.width, 120.0 / 360, 1e-9);
    EXPECT_NEAR(activities[0].rect.height, 90.0 / 780, 1e-9);
    // The keyboard's appearance spans the lower 40 %.
    EXPECT_NEAR(activities[2].rect.y, 0.6, 1e-9);
}

TEST_F(AnalysisMovieTests, TapResultIsTheBoxThatAppeared) {
    // Sampled as the media studio does it: 60 columns.
    const auto frames = FrameSampler::sample(pool, testing::phoneRecording(), 60, FocusEngine::fps);
    // The taps are out of time order, and each result must stand at the index of its tap. The
    // first pair spans the box's appearance at 1500 and stops before the scroll at 3000; the
    // second stops before the box.
    const std::vector<ResultDetector::Tap> taps{{1400, 2900}, {600, 1200}};
    const auto results = ResultDetector::detect(frames, taps);
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[0]);
    // A cell is now 6 px, which makes a grid of 60 × 130. The position may be off by one cell and
    // the size by two, one for each edge.
    EXPECT_NEAR(results[0]->x, 1.0 / 6, 1.0 / 60);
    EXPECT_NEAR(results[0]->y, 120.0 / 780, 1.0 / 130);
    EXPECT_NEAR(results[0]->width, 1.0 / 3, 2.0 / 60);
    EXPECT_NEAR(results[0]->height, 90.0 / 780, 2.0 / 130);
    EXPECT_FALSE(results[1]) << "nothing changed after the first tap";
}

// The blend moves in five steps of 0.2, first seen at 1100 and last at 1500. They must merge into
// one activity, again with a frame of margin on both sides.
TEST_F(AnalysisMovieTests, CrossFadeIsOneTransition) {
    const auto frames =
        FrameSampler::sample(pool, testing::crossFade(), FocusEngine::columns, FocusEngine::fps);
    const auto activities = ActivityDetector::activities(frames, std::nullopt, std::nullopt);
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].kind, Kind::transition);
    EXPECT_EQ(activities[0].startMs, 1000);
    EXPECT_EQ(activities[0].endMs, 1600);
}

TEST(AnalyzeCommand, PrintsFramesActivitiesAndKeyboardAsJSON) {
    const auto result = Shell::run(CLIPMOOR_ANALYZE, {testing::phoneRecording().string()});
    ASSERT_EQ(result.status, 0) << result.stderr;
    const JSONValue printed = JSONValue::parse(result.stdout);
    EXPECT_EQ(printed.get("frames_ms")->asArray()->size(), 70u);
    EXPECT_EQ(printed.get("rows")->intValue(), 260);
    const auto* activities = printed.get("activities")->asArray();
    ASSERT_EQ(activities->size(), 4u);
    EXPECT_EQ((*activities)[1].get("kind")->stringValue(), "scroll");
    EXPECT_EQ((*activities)[1].get("start_ms")->numberValue(), 2900);
    EXPECT_EQ(*printed.get("keyboard"),
              JSONValue::array({JSONValue::object({{"start_ms", 4000}, {"end_ms", 5500}})}));

    // Failures are JSON too, but on stderr and with exit status 1.
    const auto missing = Shell::run(CLIPMOOR_ANALYZE, {"/nowhere/clip.mov"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(JSONValue::parse(missing.stderr).get("code")->stringValue(), "not_found");
}

}  // namespace
}  // namespace clipmoor
