// Movies written from a synthetic composition and judged from outside (ffprobe, ffmpeg decoding),
// and the writer's failures: a full disk or a failing output at each point, a composition that fails
// or ends early. A failed export leaves the earlier file as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <numeric>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"
#include "ExportKit/movie/MovieWriter.h"
#include "MediaIO/ByteSink.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "MovieJudge.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using testing::number;
using testing::text;

// Reads in binary mode up to the end. A missing file gives an empty string, so comparing with the
// earlier text also notices a file that was removed.
std::string movieContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns bare names in the directory iterator's unspecified order. The callers here expect a
// single entry, so order does not matter to them; a test that expects several would have to sort
// or compare without order.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename());
    return files;
}

// A fast encoder preset keeps the tests short at the cost of larger files. The tests that compare
// sizes must use the same options for both exports.
MovieWriter::Options fast() {
    MovieWriter::Options options;
    options.speedPreset = "superfast";
    return options;
}

TEST(MovieWriter, SettingsFollowThePreset) {
    // Known levels come back as they are; a level outside the known set, such as 45 or 53, becomes
    // 0.
    EXPECT_EQ(MovieWriter::profileLevel(40), 40);
    EXPECT_EQ(MovieWriter::profileLevel(52), 52);
    EXPECT_EQ(MovieWriter::profileLevel(45), 0);
    EXPECT_EQ(MovieWriter::profileLevel(53), 0);
    EXPECT_EQ(MovieWriter::profileLevel(0), 0);

    // The resolved preset supplies level, rate and bitrate, while the picture size is passed in
    // separately.
    const auto header60 = ExportPreset::named("appstore_header").resolved({}, 60);
    const auto s = MovieWriter::settings(header60, 3840, 1646);
    EXPECT_EQ(s.codec, MovieCodec::h264);
    EXPECT_EQ(s.level, 52);
    EXPECT_EQ(s.fps, 60);
    EXPECT_EQ(s.bitrate, 80000000);
    // HEVC gets a lower bitrate than the preset states: 7700000 is seven tenths of 11000000. The
    // H.264 preset below keeps its 14000000.
    const auto hevc = MovieWriter::settings(
        ExportPreset::named("app_preview_ipad").resolved(VideoCodec::hevc, {}), 1200, 1600);
    EXPECT_EQ(hevc.codec, MovieCodec::hevc);
    EXPECT_EQ(hevc.bitrate, 7700000);
    EXPECT_EQ(MovieWriter::settings(ExportPreset::named("x_16x9"), 1920, 1080).bitrate, 14000000);

    // The count is frames × 48000 / fps, so 27 × 48000 / 30 = 43200. For one frame at 7 fps, 48000
    // / 7 is about 6857.14 and becomes 6858, which keeps the sound from ending before the picture.
    EXPECT_EQ(MovieWriter::audioFrames(27, 30), 43200);  // 900 ms
    EXPECT_EQ(MovieWriter::audioFrames(1, 7), 6858);     // rounded up
    EXPECT_EQ(MovieWriter::audioFrames(0, 30), 0);
}

TEST(MovieWriter, WritesEachCodecAsOutsideToolsReadIt) {
    // An empty codec keeps the preset's own. The tag is checked twice, in the writer's own report
    // and in what ffprobe reads from the file.
    struct Case {
        const char* preset;
        std::optional<VideoCodec> codec;
        std::string tag, profile, extension;
        int level;  // ffprobe's level (H.264 ×10); -99 when not checked
    };
    const Case cases[] = {
        {"linkedin_16x9", {}, "avc1", "High", ".mp4", 40},
        {"x_1x1", {}, "avc1", "High", ".mp4", 42},
        {"app_preview_mac", VideoCodec::hevc, "hvc1", "Main", ".mp4", -99},
        {"app_preview_mac", VideoCodec::prores422HQ, "apch", "HQ", ".mov", -99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + c.tag);
        clipmoor::testing::TemporaryFolder folder;
        const auto preset = ExportPreset::named(c.preset).resolved(c.codec, {});
        const auto destination = folder / "exports" / preset.fileName();
        EXPECT_EQ(destination.extension(), c.extension);
        const int fps = static_cast<int>(preset.fps);
        // Three frames beyond two seconds make a length that is not a whole number of seconds: at
        // 30 fps that is 63 frames, or 2.1 seconds.
        SyntheticFrames frames(320, 180, fps, fps * 2 + 3);
        std::vector<double> progress;
        auto options = fast();
        options.progress = [&](double fraction) { progress.push_back(fraction); };

        // The movie is complete once write returns, but it sits in a temporary file. The
        // destination, whose folder does not exist beforehand, appears with commit.
        PendingMovie movie = MovieWriter::write(frames, preset, destination, options);
        EXPECT_FALSE(std::filesystem::exists(destination));
        EXPECT_EQ(movie.info().frames, fps * 2 + 3);
        EXPECT_EQ(movie.info().videoCodec, c.tag);
        EXPECT_EQ(movie.audioSamples(), MovieWriter::audioFrames(fps * 2 + 3, fps));
        movie.commit();
        ASSERT_TRUE(std::filesystem::exists(destination));
        // After the commit the temporary file has to be gone as well, so the destination is the
        // sole entry.
        EXPECT_THAT(filesIn(destination.parent_path()), ::testing::ElementsAre(destination.filename()));

        const auto probe = clipmoor::testing::ffprobe(destination, true);
        const auto video = clipmoor::testing::stream(probe, "video");
        EXPECT_EQ(text(video, "codec_tag_string"), c.tag);
        EXPECT_EQ(text(video, "profile"), c.profile);
        if (c.level != -99) {
            EXPECT_EQ(number(video, "level"), c.level);
        }
        // The size comes from the frame reader, not from the preset, whose own dimensions are much
        // larger.
        EXPECT_EQ(number(video, "width"), 320);
        EXPECT_EQ(number(video, "height"), 180);
        EXPECT_EQ(number(video, "r_frame_rate"), fps);
        EXPECT_EQ(number(video, "nb_read_packets"), fps * 2 + 3);
        const auto audio = clipmoor::testing::stream(probe, "audio");
        EXPECT_EQ(text(audio, "codec_name"), "aac");
        EXPECT_EQ(number(audio, "sample_rate"), 48000);
        EXPECT_EQ(number(audio, "channels"), 2);
        // AAC codes sound in blocks of 1024, and 63 frames at 30 fps need 100800 audio frames,
        // which is not a multiple of that. The exact count shows that the padding of the last
        // block is not played.
        EXPECT_EQ(clipmoor::testing::probedAudioFrames(destination),
                  MovieWriter::audioFrames(fps * 2 + 3, fps));

        // Decodes the movie and reads the index drawn into each frame. The sequence must be 0, 1,
        // 2 and so on, so a lost, repeated or swapped frame shows up, and the PSNR limit catches a
        // damaged picture that still has a readable index.
        const auto back = clipmoor::testing::decodeBack(destination, frames, folder.path());
        std::vector<std::int64_t> expected(fps * 2 + 3);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(back.indices, expected);
        EXPECT_GT(back.worstPsnr, 35);

        // Progress after every frame, rising, never above 1, the last just below it.
        ASSERT_EQ(progress.size(), static_cast<std::size_t>(fps * 2 + 3));
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        // The first report is 0, so it counts the frames before the current one. With 63 frames
        // the last report is then 62 / 63, about 0.98, which passes the 0.95 limit.
        EXPECT_EQ(progress.front(), 0);
        EXPECT_LE(progress.back(), 1);
        EXPECT_GT(progress.back(), 0.95);
    }
}

TEST(MovieWriter, SilenceCoversTheWholeDurationAndAPresetWithoutAudioHasNoTrack) {
    clipmoor::testing::TemporaryFolder folder;
    // 27 frames at 30 fps: 900 ms, 43200 audio frames (42 blocks of 1024 and one of 192).
    SyntheticFrames frames(64, 64, 30, 27);
    const auto path = folder / "silent.mp4";
    PendingMovie movie = MovieWriter::write(frames, ExportPreset::named("linkedin_1x1"), path, fast());
    EXPECT_EQ(movie.audioSamples(), 43200);
    movie.commit();
    EXPECT_EQ(clipmoor::testing::probedAudioFrames(path), 43200);
    // The volumedetect filter prints its result to the log on stderr at info level, so a quieter
    // -v setting would hide it. It reports -91.0 dB for 16-bit samples that are all zero.
    const auto volume = Shell::run(clipmoor::testing::ffmpegPath(), {"-v", "info", "-i", path.string(), "-af",
                                                                     "volumedetect", "-f", "null", "-"});
    EXPECT_THAT(volume.stderr, ::testing::HasSubstr("max_volume: -91.0 dB"));

    // Works on a copy of the preset, so turning audio off does not affect other tests. The file
    // must then hold a single stream instead of an empty audio track.
    ExportPreset mute = ExportPreset::named("linkedin_1x1");
    mute.audio = false;
    SyntheticFrames again(64, 64, 30, 27);
    PendingMovie quiet = MovieWriter::write(again, mute, folder / "mute.mp4", fast());
    EXPECT_FALSE(quiet.info().audioCodec);
    EXPECT_EQ(quiet.audioSamples(), 0);
    quiet.commit();
    EXPECT_EQ(clipmoor::testing::ffprobe(folder / "mute.mp4").get("streams")->asArray()->size(), 1u);
}

// Fails writes once a number of bytes went through, with a given error.
class FailingSink final : public ByteSink {
  public:
    FailingSink(std::unique_ptr<ByteSink> inner, std::int64_t after, int error)
        : inner_(std::move(inner)), after_(after), error_(error) {}
    // The size is added before the check, so the write that crosses the limit fails as a whole and
    // none of it reaches the inner sink. The sum counts bytes written, rewrites included, not the
    // file's length. It does not go down, so later writes fail too. With a limit of 0 the first
    // write that carries data fails.
    int writeAt(std::int64_t offset, const std::uint8_t* data, int size) override {
        written_ += size;
        if (written_ > after_)
            return -error_;
        return inner_->writeAt(offset, data, size);
    }
    int readAt(std::int64_t offset, std::uint8_t* data, int size) override {
        return inner_->readAt(offset, data, size);
    }
    // Once a write has failed, closing reports the same error and leaves the inner sink to its
    // destructor, as a full disk may show up again at close.
    int close() override { return written_ > after_ ? -error_ : inner_->close(); }

  private:
    std::unique_ptr<ByteSink> inner_;
    std::int64_t after_;
    int error_;
    std::int64_t written_ = 0;
};

// Counts the frames handed out, to show that a failure ends the loop at once. Noise in the lower half
// makes the movie large enough to pass the output's buffers mid-stream.
class CountingFrames final : public ComposedFrameReader {
  public:
    // The defaults of -1 switch both failures off: given starts at 0 and rises, so it does not
    // match them.
    CountingFrames(int width, int height, int fps, std::int64_t count, std::int64_t failAt = -1,
                   std::int64_t endAt = -1)
        : pattern_(width, height, fps, count), frame_(width, height), failAt_(failAt), endAt_(endAt) {}
    int width() const override { return pattern_.width(); }
    int height() const override { return pattern_.height(); }
    int fps() const override { return pattern_.fps(); }
    std::int64_t frameCount() const override { return pattern_.frameCount(); }
    // Throws at failAt, and returns an empty view at endAt or after the last frame. The returned
    // view points into frame_, which the next call draws over, so the caller must be done with it
    // by then.
    ImageView next() override {
        if (given == failAt_)
            throw std::runtime_error("the compositor lost its device");
        if (given == endAt_ || given == frameCount())
            return {};
        pattern_.draw(given, frame_);
        // Seeding from the frame number gives each frame its own noise, so the encoder gains
        // little from the previous frame. The noise is the same on every run, which lets a size
        // measured on one reader hold for another.
        std::uint32_t seed = static_cast<std::uint32_t>(given) * 2654435761u + 1;
        for (int y = frame_.height() / 2; y < frame_.height(); ++y) {
            for (int x = 0; x < frame_.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Writes one grey value to three of the pixel's four bytes and leaves the fourth
                // as the pattern drew it.
                std::uint8_t* p = frame_.row(y) + 4 * x;
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(seed >> 24);
            }
        }
        ++given;
        return frame_.view();
    }
    // Public so that a test can read how many frames the writer took before it gave up.
    std::int64_t given = 0;

  private:
    SyntheticFrames pattern_;
    Bitmap frame_;
    std::int64_t failAt_;
    std::int64_t endAt_;
};

TEST(MovieWriter, AFailedExportKeepsTheEarlierFileAndSaysWhy) {
    struct Case {
        const char* name;
        std::int64_t failAfterBytes;  // -1: the output never fails
        int error;
        std::int64_t failAt, endAt;  // of the composition
        std::string code, hintStart;
        bool loopEndsEarly;
    };
    const Case cases[] = {
        {"disk full at the header", 0, ENOSPC, -1, -1, "disk_full", "", true},
        {"disk full mid-stream", 400000, ENOSPC, -1, -1, "disk_full", "", true},
        // -2: just past the whole movie, so the move of the index to the front fails.
        {"disk full at the index", -2, ENOSPC, -1, -1, "disk_full", "", false},
        {"output error mid-stream", 400000, EIO, -1, -1, "internal", "Export failed: ", true},
        {"output error at the header", 0, EIO, -1, -1, "internal", "Writer failed to start: ", true},
        {"composition fails", -1, 0, 10, -1, "internal", "Export failed: the compositor lost its device",
         true},
        {"composition ends early", -1, 0, -1, 10, "internal",
         "Export failed: the composition ended after 10 of 60", true},
    };
    ExportPreset preset = ExportPreset::named("linkedin_16x9");
    // The high bitrate, together with the noise, makes the movie large enough for a failure at
    // 400000 bytes to fall in the middle of the stream.
    preset.bitrate = 40000000;
    // Measures the size of an undisturbed export with the same frames, preset and options. The
    // movie is dropped without a commit, and its folder goes with it.
    const std::int64_t movieBytes = [&] {
        clipmoor::testing::TemporaryFolder folder;
        CountingFrames frames(320, 180, 30, 60);
        const PendingMovie movie = MovieWriter::write(frames, preset, folder / "size.mp4", fast());
        return movie.info().fileBytes;
    }();
    // Guards the cases that fail after 400000 bytes: with a small movie they would fail while
    // finishing, or not at all.
    ASSERT_GT(movieBytes, 1000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipmoor::testing::TemporaryFolder folder;
        const auto path = folder / "x_16x9.mp4";
        std::ofstream(path) << "the last good export";
        CountingFrames frames(320, 180, 30, 60, c.failAt, c.endAt);
        auto options = fast();
        if (c.failAfterBytes != -1) {
            options.wrapSink = [&](std::unique_ptr<ByteSink> inner) {
                // For -2 the limit is the movie's size plus 1000. Streaming the movie stays below
                // that, and moving the index to the front writes data a second time, which takes
                // the sum past it.
                return std::make_unique<FailingSink>(
                    std::move(inner), c.failAfterBytes == -2 ? movieBytes + 1000 : c.failAfterBytes, c.error);
            };
        }
        // The commit belongs inside the try block, so the test holds whether write or commit
        // reports the failure.
        try {
            PendingMovie movie = MovieWriter::write(frames, preset, path, options);
            movie.commit();
            ADD_FAILURE() << "the export succeeded";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, c.code) << error.hint;
            EXPECT_THAT(error.hint, ::testing::StartsWith(c.hintStart));
        }
        EXPECT_EQ(movieContents(path), "the last good export");
        // A failed export must also remove its temporary file, or a second name would be listed.
        EXPECT_THAT(filesIn(folder.path()), ::testing::ElementsAre("x_16x9.mp4"));
        if (c.loopEndsEarly) {
            // Fewer than 60 frames taken shows that the writer stopped at the failure instead of
            // drawing the rest. The index case is exempt, as all frames are encoded by then.
            EXPECT_LT(frames.given, 60);
        }
    }
}

TEST(MovieWriter, ADroppedMovieLeavesTheEarlierFileAndACommittedOneReplacesIt) {
    clipmoor::testing::TemporaryFolder folder;
    const auto path = folder / "out.mp4";
    std::ofstream(path) << "old";
    {
        // The inner scope destroys the uncommitted movie before the checks below, and its
        // destructor has to remove the temporary file.
        SyntheticFrames frames(64, 64, 30, 10);
        PendingMovie movie = MovieWriter::write(frames, ExportPreset::named("linkedin_16x9"), path, fast());
        EXPECT_TRUE(std::filesystem::exists(movie.temporaryPath()));
        // Rejected by the caller's validation: never committed.
    }
    EXPECT_EQ(movieContents(path), "old");
    EXPECT_THAT(filesIn(folder.path()), ::testing::ElementsAre("out.mp4"));
    SyntheticFrames frames(64, 64, 30, 10);
    MovieWriter::write(frames, ExportPreset::named("linkedin_16x9"), path, fast()).commit();
    EXPECT_EQ(
        number(clipmoor::testing::stream(clipmoor::testing::ffprobe(path, true), "video"), "nb_read_packets"),
        10);
}

TEST(MovieWriter, RefusesWhatItCannotWrite) {
    clipmoor::testing::TemporaryFolder folder;
    // Each reader breaks one rule. The GIF frames match their preset's 15 fps, so the codec is
    // what gets refused; the second runs at 60 fps against a preset of 30; the third is 65 pixels
    // wide, and an odd width does not fit video with halved colour resolution.
    SyntheticFrames gifFrames(64, 64, 15, 10);
    SyntheticFrames wrongRate(64, 64, 60, 10);
    SyntheticFrames odd(65, 64, 30, 10);
    struct Case {
        ComposedFrameReader* frames;
        const char* preset;
    };
    for (const Case& c :
         {Case{&gifFrames, "readme_gif"}, Case{&wrongRate, "linkedin_16x9"}, Case{&odd, "x_1x1"}}) {
        SCOPED_TRACE(c.preset);
        ExportPreset preset = ExportPreset::named(c.preset);
        // The preset's own rate differs from the reader's 30 fps. Setting it to 30 leaves the odd
        // width as the one reason to refuse.
        if (c.frames == &odd)
            preset.fps = 30;
        try {
            MovieWriter::write(*c.frames, preset, folder / "out.mp4", fast());
            ADD_FAILURE() << "written";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "internal");
            EXPECT_THAT(error.hint, ::testing::StartsWith("Writer failed to start: "));
        }
        // The refusal must leave nothing behind, neither a destination nor a temporary file.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

TEST(MovieWriter, AnUnreadableSoundtrackFileFailsBeforeWriting) {
    AudioPlan plan;
    plan.durationMs = 1000;
    AudioPlan::Clip clip;
    clip.source.url = "/nonexistent/music.m4a";
    clip.outEndMs = 1000;
    plan.clips.push_back(clip);
    try {
        // Building the mixer already opens the clip's file, so a missing soundtrack is reported
        // before a frame is encoded.
        MovieWriter::makeMixer(plan);
        FAIL() << "made a mixer";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "audio_unavailable");
    }
    // A plan without clips is not an error; it yields no mixer.
    EXPECT_FALSE(MovieWriter::makeMixer(AudioPlan{}));
}

}  // namespace
}  // namespace clipmoor
