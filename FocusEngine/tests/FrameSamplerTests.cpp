/*
 * Checks how frames are picked and turned into luma grids, from the bare timing rule up to real
 * files. The timing rule runs on plain lists of times, then the sampler runs on in-memory sources
 * that count conversions or fail on purpose, and last on movies encoded by ffmpeg. The in-memory
 * sources allow exact comparisons, while the encoded movies need tolerances for time and colour.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AnalysisMovies.h"
#include "DemoCore/errors/ToolError.h"
#include "FocusEngine/FrameSampler.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using ::testing::ElementsAreArray;

// Drives the rule in two steps: wants() asks about a frame, and kept() is called only for a frame
// that was wanted, so the rule learns which slots are taken.
std::vector<double> keptTimes(double fps, const std::vector<double>& times) {
    FrameSampler::KeepRule rule(fps);
    std::vector<double> kept;
    for (double t : times) {
        if (rule.wants(t)) {
            kept.push_back(t);
            rule.kept(t);
        }
    }
    return kept;
}

// Slots lie at fixed multiples of 100 ms and are not measured from the last kept frame. In the
// irregular case 170 falls into the slot that 130 filled, while 310 is kept only 50 ms after 260
// because it opens the slot at 300.
TEST(KeepRuleTests, OneFramePerSlotWithoutDrift) {
    std::vector<double> sixty;
    // 61 frames cover 0 to 1000 ms with both ends included, so every sixth one lands on a slot and
    // 11 are kept.
    for (int i = 0; i <= 60; ++i)
        sixty.push_back(i * 1000.0 / 60);
    // In the early-frame case 199.0 is exactly 1 ms early and still takes the slot at 200, so
    // 200.5 is dropped. In the last case the frame at -33 lies before the first slot and is not
    // kept.
    struct Case {
        const char* name;
        std::vector<double> times;
        std::vector<double> kept;
    } cases[] = {
        {"60 fps",
         sixty,
         {sixty[0], sixty[6], sixty[12], sixty[18], sixty[24], sixty[30], sixty[36], sixty[42], sixty[48],
          sixty[54], sixty[60]}},
        {"5 fps keeps every frame", {0, 200, 400, 600}, {0, 200, 400, 600}},
        // A frame up to 1 ms early fills the later slot; the frame right on it does not fill it again.
        {"99.5 then 100.0", {0, 99.5, 100.0, 150, 199.0, 200.5}, {0, 99.5, 199.0}},
        {"irregular", {0, 130, 170, 260, 310, 420}, {0, 130, 260, 310, 420}},
        {"starts late", {-33, 0.5, 40, 100}, {0.5, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(keptTimes(10, c.times), ElementsAreArray(c.kept));
    }
}

// Writes BGRA with full alpha. Each row is looked up through row(), so the code doesn't depend on
// how far apart the rows are.
Bitmap solid(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.row(y) + 4 * x;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    return bitmap;
}

TEST(FrameSamplerTests, SkippedFramesAreNeverConverted) {
    // Faults: pixels made for every decoded frame, a frame without a time kept, or the grid not
    // following a picture whose size changes.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 10 fps, 50 falls into the slot of 0, the frame without a time is passed over, 99.5 takes
    // the slot at 100, and 100 and 150 come too late for it. With 200 that leaves three frames,
    // and so three conversions.
    std::vector<std::pair<double, Bitmap>> frames;
    for (double t : {0.0, 50.0, nan, 99.5, 100.0, 150.0})
        frames.emplace_back(t, solid(40, 20, 255, 255, 255));
    frames.emplace_back(200.0, solid(20, 40, 0, 0, 255));
    FakeFrameSource source(std::move(frames));
    const auto sampled = FrameSampler::sample(source, 10, 10);
    ASSERT_EQ(sampled.size(), 3u);
    EXPECT_EQ(source.conversions(), 3);
    EXPECT_EQ(sampled[0].tMs, 0);
    EXPECT_EQ(sampled[1].tMs, 99.5);
    EXPECT_EQ(sampled[2].tMs, 200);
    // The row count follows each picture: 10 columns over 40 × 20 give 5 rows, over 20 × 40 they
    // give 20.
    EXPECT_EQ(sampled[0].rows, 5);
    EXPECT_EQ(sampled[2].rows, 20);
    EXPECT_NEAR(sampled[0].values[0], 255, 1e-3);
    // Pure red has the luma 0.2126 × 255 = 54.213, which also shows that the channels are read in
    // BGR order.
    EXPECT_NEAR(sampled[2].values[0], 54.213, 1e-3);

    // Both frames are due at 10 fps. The source's failure must reach the caller instead of ending
    // in a shorter list.
    FakeFrameSource failing({{0, solid(4, 4, 0, 0, 0)}, {100, solid(4, 4, 0, 0, 0)}}, 1);
    EXPECT_ANY_THROW(FrameSampler::sample(failing, 4, 10));
    // With no frames to read, the column count of 0 alone has to cause the exception.
    FakeFrameSource none({});
    EXPECT_THROW(FrameSampler::sample(none, 0, 10), std::invalid_argument);
}

// Frames every 100 ms whose picture at one time cannot be converted.
class UnconvertibleAt final : public FrameSource {
  public:
    explicit UnconvertibleAt(double badMs) : badMs_(badMs) {}
    // The time advances before the test, so starting from -50 the first frame is at 0 and the last
    // at 400. Frames come every 50 ms, twice as often as the test samples them.
    bool next() override { return (t_ += 50) <= 400; }
    double timeMs() const override { return t_; }
    int width() const override { return 8; }
    int height() const override { return 8; }
    void convert(Bitmap& into, int width, int height) const override {
        // Comparing doubles with == works here because the times are small multiples of 50, which
        // a double holds exactly.
        if (t_ == badMs_)
            throw ToolError("internal", "Could not convert the pictures of test.mov");
        into = Bitmap(width, height);
    }

  private:
    double badMs_;
    double t_ = -50;
};

TEST(FrameSamplerTests, APictureThatCannotBeConvertedLeavesAGap) {
    // Fault: the slot of the failed picture filled by the frame 50 ms later, or the sampling ended.
    UnconvertibleAt source(200);
    const auto sampled = FrameSampler::sample(source, 4, 10);
    std::vector<double> times;
    for (const auto& frame : sampled)
        times.push_back(frame.tMs);
    // The frame at 200 uses up its slot although it gave no picture, so 250 is skipped just like
    // 50, 150 and 350, and sampling resumes at 300.
    EXPECT_THAT(times, ElementsAreArray({0.0, 100.0, 300.0, 400.0}));
}

// Movies made with the ffmpeg command line, in one folder per test program.
class SampledMovies : public ::testing::Test {
  protected:
    // Names must differ between movies, as a file is made only once under its name.
    static std::filesystem::path movie(const std::string& name, const std::vector<std::string>& arguments) {
        return testing::madeOnce(name, arguments);
    }
    static std::vector<std::string> color(const std::string& spec, const std::string& codec = "libx264") {
        // Lossless and tagged BT.709, so that the decoded colours are the source's.
        return {"-f",
                "lavfi",
                "-i",
                spec,
                "-vf",
                "scale=out_color_matrix=bt709",
                "-c:v",
                codec,
                "-preset",
                "ultrafast",
                "-qp",
                "0",
                "-pix_fmt",
                "yuv420p",
                "-colorspace",
                "bt709",
                "-color_primaries",
                "bt709",
                "-color_trc",
                "bt709"};
    }
    BlockingPool pool{1};
};

std::vector<double> timesOf(const std::vector<LumaFrame>& frames) {
    std::vector<double> times;
    for (const auto& f : frames)
        times.push_back(f.tMs);
    return times;
}

// A rate above the source's adds no frames: 5 fps sampled at 10 gives 10 frames in 2 s, not 20. In
// the third movie the frames at multiples of 100 ms survive the dropping.
TEST_F(SampledMovies, FrameTimesAtTenPerSecond) {
    const auto at60 = movie("sixty.mp4", color("color=c=gray:s=160x96:r=60:d=2"));
    const auto at5 = movie("five.mp4", color("color=c=gray:s=160x96:r=5:d=2"));
    const auto vfr = testing::fixture("vfr.mp4");  // every third frame of 30 fps dropped
    std::vector<double> tenths;
    for (int i = 0; i < 20; ++i)
        tenths.push_back(i * 100.0);
    std::vector<double> fifths;
    for (int i = 0; i < 10; ++i)
        fifths.push_back(i * 200.0);
    for (const auto& [file, expected] : {std::pair{at60, tenths}, {at5, fifths}, {vfr, tenths}}) {
        SCOPED_TRACE(file.filename().string());
        const auto times = timesOf(FrameSampler::sample(pool, file, 16, 10));
        ASSERT_EQ(times.size(), expected.size());
        // Neighbouring frames are at least 16 ms apart, so a wrongly chosen one can't pass within
        // 0.5 ms.
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], expected[i], 0.5) << i;
    }
}

TEST_F(SampledMovies, GridsAndLumaOfRealPictures) {
    const auto portrait = movie("portrait.mp4", color("color=c=white:s=1170x2532:r=10:d=0.3"));
    const auto landscape = movie("landscape.mp4", color("color=c=red:s=1920x1080:r=10:d=0.3"));
    const auto whites = FrameSampler::sample(pool, portrait, 120, 10);
    ASSERT_FALSE(whites.empty());
    EXPECT_EQ(whites[0].columns, 120);
    // 120 × 2532 / 1170 = 259.7, rounded to 260.
    EXPECT_EQ(whites[0].rows, 260);
    // The decoder's 8-bit YUV to RGB conversion is off by up to 4 levels; the rule itself is
    // checked exactly on BGRA pictures.
    for (float v : whites[0].values)
        ASSERT_NEAR(v, 255, 4.0);
    const auto reds = FrameSampler::sample(pool, landscape, 60, 10);
    ASSERT_FALSE(reds.empty());
    EXPECT_EQ(reds[0].rows, 34);  // 33.75
    for (float v : reds[0].values)
        ASSERT_NEAR(v, 54.2, 4.0);

    const auto info = FrameSampler::info(portrait);
    EXPECT_EQ(info, (FrameSampler::VideoInfo{1170, 2532, 300, false}));
}

TEST_F(SampledMovies, FactsOfRotatedAndSoundOnlyFiles) {
    const auto upright = movie("phone.mp4", color("color=c=gray:s=320x180:r=10:d=1"));
    // Copying the stream changes only the rotation tag. Width and height therefore stay those of
    // the stored picture, 320 × 180, and are not swapped.
    const auto rotated =
        movie("rotated.mp4", {"-i", upright.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    const auto info = FrameSampler::info(rotated);
    EXPECT_TRUE(info.rotated);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 180);
    EXPECT_NEAR(info.durationMs, 1000, 1);

    const auto sound = movie("clip.m4a", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac"});
    // Both entry points must report the same error. FAIL() returns from the test, so if info()
    // doesn't throw, sample() is not tried.
    for (bool sampling : {false, true}) {
        SCOPED_TRACE(sampling ? "sample" : "info");
        try {
            if (sampling)
                FrameSampler::sample(pool, sound, 120, 10);
            else
                FrameSampler::info(sound);
            FAIL() << "no error";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_EQ(error.hint, "clip.m4a has no video track.");
        }
    }
}

}  // namespace
}  // namespace clipmoor
