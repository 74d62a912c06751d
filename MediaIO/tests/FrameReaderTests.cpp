// The reader delivers every frame once, at ffprobe's times on the file's own timeline, with the
// right picture; damaged files fail instead of ending early.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/FrameReader.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using testing::fixture;

// Checks each frame twice: its time against ffprobe's list, and its picture against the index that
// this time implies, so a right time with a wrong picture fails too.
TEST(FrameReaderTests, TimesAreFFprobesAndEveryIndexComesBackOnce) {
    struct Case {
        std::string name;
        double fps;
        double startMs;  // where the picture starts on the file's timeline
    };
    const Case cases[] = {
        {"idx30.mp4", 30, 0}, {"idx60.mov", 60, 0},       {"vfr.mp4", 30, 0},         {"edit.mp4", 30, 500},
        {"hevc.mp4", 30, 0},  {"prores_apcn.mov", 30, 0}, {"prores_ap4h.mov", 30, 0}, {"rot90.mp4", 30, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = testing::ffprobeFrameTimes(fixture(c.name));
        FrameReader reader(fixture(c.name));
        std::vector<double> times;
        Bitmap picture;
        while (reader.next()) {
            times.push_back(reader.timeMs());
            reader.convert(picture);
            // This holds for rot90.mp4 as well: the reader gives the coded picture unturned, while
            // FrameGrabber returns the same movie as 96 by 160.
            ASSERT_EQ(picture.width(), 160);
            ASSERT_EQ(picture.height(), 96);
            // For edit.mp4 a frame at 600 ms gives (600 - 500) * 30 / 1000 = 3. In vfr.mp4 the
            // second frame, at 66.7 ms, gives 2, since the remaining frames keep their numbers
            // from before the drop.
            const int index = static_cast<int>(std::lround((reader.timeMs() - c.startMs) * c.fps / 1000.0));
            ASSERT_EQ(testing::readIndex(picture.view()), index) << "at " << reader.timeMs() << " ms";
        }
        ASSERT_EQ(times.size(), expected.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], expected[i], 0.01) << i;
        // Asking again after the end must still say that there is no frame.
        EXPECT_FALSE(reader.next());
    }
}

TEST(FrameReaderTests, AreaScalesAndKeepsOpaqueBlackAndWhite) {
    FrameReader reader(fixture("idx30.mp4"));
    ASSERT_TRUE(reader.next());
    // A tenth of the width, so each index block shrinks to one pixel.
    const Bitmap small = reader.bitmap(16, 10);
    EXPECT_EQ(small.width(), 16);
    EXPECT_EQ(small.height(), 10);
    // Frame 0 is all dark grey (16 of 255), opaque.
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const auto* p = small.view().pixel(x, y);
            // The slack of 3 allows for lossy coding and colour conversion; alpha must be exact.
            EXPECT_NEAR(p[0], 16, 3);
            EXPECT_NEAR(p[1], 16, 3);
            EXPECT_NEAR(p[2], 16, 3);
            EXPECT_EQ(p[3], 255);
        }
    }
}

TEST(FrameReaderTests, DamagedOrCutFileFailsTheReaderInsteadOfEndingEarly) {
    testing::TemporaryFolder folder;
    // moov first, so that a cut file still opens and the cut is met while reading.
    const auto whole = folder / "whole.mp4";
    testing::ffmpeg(
        {"-i", fixture("idx30.mp4").string(), "-c", "copy", "-movflags", "+faststart", whole.string()});
    const auto bytes = std::filesystem::file_size(whole);

    const auto cut = folder / "cut.mp4";
    std::filesystem::copy_file(whole, cut);
    // The header still describes all the frames, but the data of the later ones is gone.
    std::filesystem::resize_file(cut, bytes * 2 / 3);

    const auto damaged = folder / "damaged.mp4";
    std::filesystem::copy_file(whole, damaged);
    {
        // Opening for both reading and writing keeps the contents, so the junk overwrites 200
        // bytes in place and the file size stays the same.
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(bytes * 2 / 3));
        const std::string junk(200, '\xA5');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    for (const auto& path : {cut, damaged}) {
        SCOPED_TRACE(path.filename().string());
        FrameReader reader(path);
        // Frames before the damage may still arrive, so the count serves only the failure message;
        // what matters is that the loop ends by an exception.
        int frames = 0;
        try {
            while (reader.next())
                ++frames;
            ADD_FAILURE() << "ended normally after " << frames << " frames";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_THAT(error.hint, ::testing::StartsWith("Decoding failed"));
        }
    }
}

TEST(FrameReaderTests, FileWithoutVideoIsRefusedByName) {
    try {
        FrameReader reader(fixture("tone.m4a"));
        FAIL();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
        // The hint holds the bare file name, without the fixture's folder.
        EXPECT_EQ(error.hint, "tone.m4a has no video track.");
    }
}

}  // namespace
}  // namespace clipmoor

namespace clipmoor {
namespace {

// The last argument, 2, is the index of the frame that fails: the first two calls to next()
// deliver, the third throws although a third picture was given.
TEST(FakeFrameSourceTests, DeliversItsFramesScalesOnRequestAndFailsWhereTold) {
    Bitmap white(4, 2);
    // Four bytes a pixel, 32 in all, which sets alpha to 255 too.
    std::fill(white.data(), white.data() + 4 * 2 * 4, std::uint8_t{255});
    FakeFrameSource source({{0, white}, {100, white}, {250, white}}, 2);
    ASSERT_TRUE(source.next());
    EXPECT_EQ(source.timeMs(), 0);
    ASSERT_TRUE(source.next());
    EXPECT_EQ(source.timeMs(), 100);
    Bitmap small;
    source.convert(small, 2, 1);
    EXPECT_EQ(small.width(), 2);
    EXPECT_EQ(small.view().pixel(1, 0)[1], 255);
    // Only the second frame was converted; stepping over the first does not count.
    EXPECT_EQ(source.conversions(), 1);
    EXPECT_THROW(source.next(), ToolError);
}

}  // namespace
}  // namespace clipmoor
