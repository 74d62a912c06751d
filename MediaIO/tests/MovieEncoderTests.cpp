// Encoded movies judged by ffprobe and ffmpeg: codec, tag, profile, level, pixel format, colour tags,
// frame count and durations, the index first, a clean decode, the colour back; and every failure point
// of the output leaves nothing under the real name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <numbers>
#include <thread>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"
#include "MediaIO/AudioDecoder.h"
#include "MediaIO/MediaProbe.h"
#include "MediaIO/MovieEncoder.h"
#include "MediaIOTesting/HeldSink.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using testing::number;
using testing::text;

constexpr std::uint8_t blue = 40, green = 120, red = 200;

Bitmap solid(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.row(y) + 4 * x;
            p[0] = blue;
            p[1] = green;
            p[2] = red;
            p[3] = 255;
        }
    }
    return bitmap;
}

// What a window recorder writes: a live 4:4:4 movie at 60 fps, at its fastest preset.
MovieSettings recorderSettings() {
    return {.width = 64,
            .height = 64,
            .fps = 60,
            .speedPreset = "ultrafast",
            .crf = 12,
            .fullChroma = true,
            .audio = false,
            .live = true};
}

// Every frame of a movie as full-range BGRA, decoded by ffmpeg with the BT.709 matrix it is tagged with.
std::string decodedBGRA(const std::filesystem::path& movie) {
    return Shell::runChecked(testing::ffmpegPath(), {"-nostdin", "-v", "error", "-i", movie.string(), "-vf",
                                                     "scale=in_color_matrix=bt709:in_range=tv:out_range=pc",
                                                     "-f", "rawvideo", "-pix_fmt", "bgra", "-"})
        .stdout;
}

std::vector<float> tone(std::size_t frames) {
    std::vector<float> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[2 * i] = samples[2 * i + 1] = 0.25f * std::sin(2 * std::numbers::pi * 440 * i / 48000.0);
    }
    return samples;
}

// Top-level box names of an ISO file, in order.
std::vector<std::string> topLevelBoxes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> names;
    std::uint64_t offset = 0;
    const auto size = std::filesystem::file_size(path);
    while (offset + 8 <= size) {
        unsigned char head[16];
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(head), 8);
        std::uint64_t length = (std::uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        names.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        if (length == 1) {
            in.read(reinterpret_cast<char*>(head + 8), 8);
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | head[i];
        }
        if (length < 8)
            break;
        offset += length;
    }
    return names;
}

void encode(const std::filesystem::path& path, const MovieSettings& settings, int frames,
            std::size_t audioFrames) {
    MovieEncoder encoder(path, settings);
    const Bitmap picture = solid(settings.width, settings.height);
    const auto sound = tone(audioFrames);
    // Audio comes in uneven runs ahead of the picture, as a mixer hands it out.
    std::size_t given = 0;
    for (int i = 0; i < frames; ++i) {
        while (settings.audio && given < audioFrames &&
               given < static_cast<std::size_t>((i + 2) * 48000 / settings.fps)) {
            const std::size_t run = std::min<std::size_t>(700, audioFrames - given);
            encoder.addAudio(sound.data() + 2 * given, run);
            given += run;
        }
        encoder.addFrame(picture.view());
    }
    if (settings.audio && given < audioFrames)
        encoder.addAudio(sound.data() + 2 * given, audioFrames - given);
    encoder.finish();
}

TEST(MovieEncoderTests, EachCodecWritesWhatItPromises) {
    struct Case {
        MovieSettings settings;
        std::string file, tag, profile, pixelFormat;
        int level;  // 0: not checked
    };
    const Case cases[] = {
        {{.codec = MovieCodec::h264,
          .width = 320,
          .height = 180,
          .fps = 30,
          .bitrate = 2000000,
          .level = 42,
          .speedPreset = "veryfast"},
         "h264.mp4",
         "avc1",
         "High",
         "yuv420p",
         42},
        {{.codec = MovieCodec::h264,
          .width = 320,
          .height = 180,
          .fps = 30,
          .speedPreset = "ultrafast",
          .crf = 12,
          .fullChroma = true},
         "h264-444.mp4",
         "avc1",
         "High 4:4:4 Predictive",
         "yuv444p",
         0},
        {{.codec = MovieCodec::hevc,
          .width = 320,
          .height = 180,
          .fps = 30,
          .bitrate = 1400000,
          .speedPreset = "ultrafast"},
         "hevc.mp4",
         "hvc1",
         "Main",
         "yuv420p",
         0},
        {{.codec = MovieCodec::prores422HQ, .width = 320, .height = 180, .fps = 30},
         "prores.mov",
         "apch",
         "HQ",
         "yuv422p10le",
         0},
    };
    testing::TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = folder / c.file;
        encode(path, c.settings, 30, 48000);
        const auto probe = testing::ffprobe(path, true);
        const auto video = testing::stream(probe, "video");
        const auto audio = testing::stream(probe, "audio");
        EXPECT_EQ(text(video, "codec_tag_string"), c.tag);
        EXPECT_EQ(text(video, "profile"), c.profile);
        if (c.level) {
            EXPECT_EQ(number(video, "level"), c.level);
        }
        EXPECT_EQ(text(video, "pix_fmt"), c.pixelFormat);
        EXPECT_EQ(text(video, "color_primaries"), "bt709");
        EXPECT_EQ(text(video, "color_transfer"), "bt709");
        EXPECT_EQ(text(video, "color_space"), "bt709");
        EXPECT_EQ(text(video, "color_range"), "tv");
        EXPECT_EQ(number(video, "nb_read_packets"), 30);
        EXPECT_NEAR(number(video, "duration"), 1.0, 1e-6);
        EXPECT_EQ(text(audio, "codec_name"), "aac");
        EXPECT_EQ(text(audio, "profile"), "LC");
        EXPECT_EQ(number(audio, "sample_rate"), 48000);
        EXPECT_EQ(number(audio, "channels"), 2);
        EXPECT_LE(number(audio, "duration"), number(video, "duration"));
        EXPECT_NEAR(number(audio, "duration"), 1.0, 1e-3);
        if (c.tag != "apch") {
            const auto boxes = topLevelBoxes(path);
            const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
            const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
            EXPECT_TRUE(moov < mdat) << "index after the media";
        }
        const auto decode = Shell::run(testing::ffmpegPath(), {"-nostdin", "-v", "error", "-xerror", "-i",
                                                               path.string(), "-f", "null", "-"});
        EXPECT_EQ(decode.status, 0);
        EXPECT_EQ(decode.stderr, "");
        const auto raw = Shell::runChecked(
            testing::ffmpegPath(), {"-nostdin", "-v", "error", "-i", path.string(), "-frames:v", "1", "-f",
                                    "rawvideo", "-pix_fmt", "bgra", "-"});
        ASSERT_EQ(raw.stdout.size(), 320u * 180u * 4u);
        const auto* centre = reinterpret_cast<const std::uint8_t*>(raw.stdout.data()) + (90 * 320 + 160) * 4;
        EXPECT_NEAR(centre[0], blue, 3);
        EXPECT_NEAR(centre[1], green, 3);
        EXPECT_NEAR(centre[2], red, 3);
    }
}

TEST(MovieEncoderTests, ThirtySecondsOfAudioAndPictureProbeAtExactlyThirty) {
    testing::TemporaryFolder folder;
    const auto path = folder / "preview.mp4";
    // One sample more than the picture: the track is cut at the picture's end.
    encode(path,
           {.codec = MovieCodec::h264,
            .width = 64,
            .height = 64,
            .fps = 30,
            .bitrate = 200000,
            .speedPreset = "ultrafast"},
           900, 30 * 48000 + 1);
    const auto probe = testing::ffprobe(path);
    EXPECT_NEAR(number(probe.asObject()->at("format"), "duration"), 30.0, 1e-6);
    EXPECT_NEAR(number(testing::stream(probe, "audio"), "duration"), 30.0, 1e-6);
    EXPECT_NEAR(MediaProbe::probe(path).durationSeconds, 30.0, 1e-6);
}

// An .m4a: the audio track alone, cut to the samples given, and the same samples give the same bytes.
TEST(MovieEncoderTests, AnAudioOnlyFileHoldsExactlyItsSamplesAndIsReproducible) {
    testing::TemporaryFolder folder;
    const std::size_t frames = 48000 + 123;
    std::vector<float> tone(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        tone[2 * i] = tone[2 * i + 1] =
            static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
    const auto write = [&](const std::filesystem::path& path, bool quick) {
        MovieEncoder encoder(path,
                             {.audio = true, .audioBitrate = 160000, .quickAudio = quick, .video = false});
        encoder.addAudio(tone.data(), frames / 2);
        const Bitmap picture = solid(64, 64);
        EXPECT_THROW(encoder.addFrame(picture.view()), std::logic_error);
        encoder.addAudio(tone.data() + 2 * (frames / 2), frames - frames / 2);
        encoder.finish();
    };
    for (bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "quick coder" : "default coder");
        const auto first = folder / (quick ? "quick-1.m4a" : "default-1.m4a");
        const auto second = folder / (quick ? "quick-2.m4a" : "default-2.m4a");
        write(first, quick);
        write(second, quick);
        const auto probe = testing::ffprobe(first);
        ASSERT_EQ(probe.asObject()->at("streams").asArray()->size(), 1u);
        const auto audio = testing::stream(probe, "audio");
        EXPECT_EQ(text(audio, "codec_name"), "aac");
        // Within a millisecond: the decoder rounds the last block to the container's timing.
        EXPECT_NEAR(static_cast<double>(AudioDecoder::decode(first).size() / 2), static_cast<double>(frames),
                    48);
        EXPECT_LE(number(audio, "bit_rate"), 200000);
        std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
        const std::string bytesA{std::istreambuf_iterator<char>(a), {}},
            bytesB{std::istreambuf_iterator<char>(b), {}};
        EXPECT_EQ(bytesA, bytesB);
    }
    EXPECT_THROW(MovieEncoder(folder / "none.m4a", {.audio = false, .video = false}), std::invalid_argument);
}

// 4:4:4 keeps the colour of a one-pixel line and of the pixels beside it (4:2:0 smears it over a
// 2x2 block: pale red, with a pink seam on the white), also in the frames that repeat the picture.
TEST(MovieEncoderTests, FullChromaKeepsAOnePixelColouredLine) {
    testing::TemporaryFolder folder;
    const auto path = folder / "line.mov";
    Bitmap page(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = page.row(y) + 4 * x;
            const bool line = x == 33;
            p[0] = line ? 40 : 255;
            p[1] = line ? 28 : 255;
            p[2] = line ? 192 : 255;
            p[3] = 255;
        }
    }
    {
        MovieEncoder encoder(path, {.width = 64,
                                    .height = 64,
                                    .speedPreset = "ultrafast",
                                    .crf = 12,
                                    .fullChroma = true,
                                    .audio = false,
                                    .live = true});
        EXPECT_THROW(encoder.repeatFrame(0), std::logic_error);  // nothing to repeat yet
        encoder.addFrame(page.view(), 0);
        // The same picture again, as a recorder repeats a late or unchanged one.
        encoder.repeatFrame(1 / 30.0);
        encoder.repeatFrame(2 / 30.0);
        encoder.finish();
    }
    // A recording films the user's screen: no other account reads it, whatever the umask.
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string raw = decodedBGRA(path);
    ASSERT_EQ(raw.size(), 3 * 64u * 64u * 4u);
    for (int frame = 0; frame < 3; ++frame) {
        const auto* row = reinterpret_cast<const std::uint8_t*>(raw.data()) + (frame * 64 + 32) * 64 * 4;
        for (int x : {32, 33, 34}) {
            SCOPED_TRACE(::testing::Message() << "frame " << frame << ", x " << x);
            const std::uint8_t* p = row + 4 * x;
            const std::uint8_t* want = page.row(32) + 4 * x;
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(p[channel], want[channel], 12);
        }
    }
    EXPECT_THROW(MovieEncoder(folder / "hevc.mp4",
                              {.codec = MovieCodec::hevc, .width = 64, .height = 64, .fullChroma = true}),
                 std::invalid_argument);
}

// A picture no encoder can make small: each frame fills the output quickly.
Bitmap noisy(int width, int height) {
    Bitmap b(width, height);
    std::uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 4; ++x) {
            seed = seed * 1664525u + 1013904223u;
            b.row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
        }
    }
    return b;
}

// Fails writes once armed: at the first write, after some bytes, or when the file is closed.
class FailingSink final : public ByteSink {
  public:
    enum class When { header, midStream, armed, close };
    FailingSink(std::unique_ptr<ByteSink> inner, When when, int error, const std::atomic<bool>* armed)
        : inner_(std::move(inner)), when_(when), error_(error), armed_(armed) {}
    int writeAt(std::int64_t offset, const std::uint8_t* data, int size) override {
        written_ += size;
        if (when_ == When::header || (when_ == When::midStream && written_ > 100000) ||
            (when_ == When::armed && *armed_)) {
            return -error_;
        }
        return inner_->writeAt(offset, data, size);
    }
    int readAt(std::int64_t offset, std::uint8_t* data, int size) override {
        return inner_->readAt(offset, data, size);
    }
    int close() override { return when_ == When::close ? -error_ : inner_->close(); }

  private:
    std::unique_ptr<ByteSink> inner_;
    When when_;
    int error_;
    const std::atomic<bool>* armed_;
    std::int64_t written_ = 0;
};

TEST(MovieEncoderTests, EveryFailingOutputPointLeavesNoFileAndAFullDiskSaysSo) {
    using When = FailingSink::When;
    struct Case {
        When when;
        int error;
        std::string code;
    };
    const Case cases[] = {{When::header, EIO, "internal"},
                          {When::midStream, ENOSPC, "disk_full"},
                          {When::armed, ENOSPC, "disk_full"},  // armed just before finish: the trailer fails
                          {When::close, EIO, "internal"}};
    const MovieSettings settings{.codec = MovieCodec::h264,
                                 .width = 320,
                                 .height = 180,
                                 .fps = 30,
                                 .bitrate = 8000000,
                                 .speedPreset = "ultrafast"};
    const Bitmap noise = noisy(320, 180);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.when));
        testing::TemporaryFolder folder;
        const auto path = folder / "out.mp4";
        std::atomic<bool> armed = false;  // read by the export's encoding thread
        try {
            MovieEncoder encoder(path, settings, [&](std::unique_ptr<ByteSink> inner) {
                return std::make_unique<FailingSink>(std::move(inner), c.when, c.error, &armed);
            });
            const auto sound = tone(48000);
            encoder.addAudio(sound.data(), 48000);
            for (int i = 0; i < 30; ++i)
                encoder.addFrame(noise.view());
            armed = true;
            encoder.finish();
            ADD_FAILURE() << "finished although the output failed";
        } catch (...) {
            EXPECT_EQ(ToolError::fromCurrentException().code, c.code);
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "a file was left behind";
    }
}

// An export's writing runs beside the caller: while the movie's output is held, the caller still
// hands over the next pictures (two more: the ones in flight are bounded), and every picture arrives.
TEST(MovieEncoderTests, AnExportTakesTheNextPicturesWhileItsOutputIsHeld) {
    testing::TemporaryFolder folder;
    const auto path = folder / "out.mp4";
    constexpr int total = 90;
    const Bitmap noise = noisy(320, 180);
    testing::HeldSink::Gate gate;
    gate.armed = false;
    int given = 0;           // pictures handed over, under the gate's mutex
    int givenWhenHeld = -1;  // as the feeder saw it when the output was first held
    MovieEncoder encoder(path,
                         {.codec = MovieCodec::h264,
                          .width = 320,
                          .height = 180,
                          .fps = 30,
                          .bitrate = 20000000,
                          .speedPreset = "ultrafast",
                          .audio = false},
                         [&](std::unique_ptr<ByteSink> inner) {
                             return std::make_unique<testing::HeldSink>(std::move(inner), gate);
                         });
    {
        std::lock_guard lock(gate.mutex);
        gate.armed = true;  // the header is written: hold the first picture data
    }
    std::thread feeder([&] {
        for (int i = 0; i < total; ++i) {
            encoder.addFrame(noise.view());
            std::unique_lock lock(gate.mutex);
            ++given;
            gate.changed.notify_all();
            // Until the output is held, one picture at a time: the next waits until this one is
            // encoded, so the hold comes while nothing but it is in flight.
            while (!gate.entered && encoder.framesWritten() < given) {
                lock.unlock();
                std::this_thread::yield();
                lock.lock();
            }
            if (gate.entered && givenWhenHeld < 0)
                givenWhenHeld = given;
        }
    });
    std::unique_lock lock(gate.mutex);
    const bool held = gate.changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate.entered; });
    const bool wentOn = held && gate.changed.wait_for(lock, std::chrono::seconds(20), [&] {
        return givenWhenHeld >= 0 && given >= givenWhenHeld + 2;
    });
    const int givenWhileHeld = given;
    gate.open = true;
    gate.changed.notify_all();
    lock.unlock();
    feeder.join();
    encoder.finish();
    ASSERT_TRUE(held) << "the output was never written before the end";
    EXPECT_TRUE(wentOn) << "the caller stopped with the output: " << givenWhenHeld
                        << " pictures given when held, " << givenWhileHeld << " while held";
    EXPECT_EQ(number(testing::stream(testing::ffprobe(path, true), "video"), "nb_read_packets"), total);
}

TEST(MovieEncoderTests, APendingMovieTakesItsNameOnlyWhenCommitted) {
    testing::TemporaryFolder folder;
    const auto path = folder / "out.mp4";
    std::ofstream(path) << "the last good movie";
    const MovieSettings settings{.codec = MovieCodec::h264,
                                 .width = 64,
                                 .height = 64,
                                 .fps = 30,
                                 .bitrate = 500000,
                                 .speedPreset = "ultrafast"};
    const Bitmap picture = solid(64, 64);
    const auto sound = tone(1600 * 10);
    std::filesystem::path temporary;
    {
        MovieEncoder encoder(path, settings);
        for (int i = 0; i < 10; ++i)
            encoder.addFrame(picture.view());
        encoder.addAudio(sound.data(), 1600 * 10);
        encoder.finishPending();
        temporary = encoder.temporaryPath();
        EXPECT_EQ(temporary.parent_path(), path.parent_path());
        EXPECT_EQ(encoder.audioSamplesWritten(), 16000);
        // Complete and readable under its temporary name; the earlier file is untouched.
        EXPECT_EQ(number(testing::stream(testing::ffprobe(temporary, true), "video"), "nb_read_packets"), 10);
        EXPECT_EQ(std::filesystem::file_size(path), 19u);
    }
    // Dropped without commit: the temporary file goes, the earlier file stays.
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(std::filesystem::file_size(path), 19u);

    MovieEncoder encoder(path, settings);
    for (int i = 0; i < 10; ++i)
        encoder.addFrame(picture.view());
    EXPECT_THROW(encoder.commit(), std::logic_error);
    encoder.finishPending();
    encoder.commit();
    EXPECT_FALSE(std::filesystem::exists(encoder.temporaryPath()));
    EXPECT_EQ(number(testing::stream(testing::ffprobe(path, true), "video"), "nb_read_packets"), 10);
}

TEST(MovieEncoderTests, LiveRecordingIsPlayableBeforeItIsFinished) {
    testing::TemporaryFolder folder;
    const auto path = folder / "raw.mov";
    MovieEncoder encoder(path, {.codec = MovieCodec::h264,
                                .width = 64,
                                .height = 64,
                                .fps = 30,
                                .bitrate = 500000,
                                .speedPreset = "ultrafast",
                                .audio = false,
                                .live = true});
    const Bitmap picture = solid(64, 64);
    // Irregular times, as a screen recorder delivers them.
    for (int i = 0; i < 100; ++i)
        encoder.addFrame(picture.view(), i / 30.0 + (i % 3) * 0.004);
    // What a killed process would leave: the file as it is on disk now.
    const auto snapshot = folder / "snapshot.mov";
    std::filesystem::copy_file(path, snapshot);
    const auto early = testing::ffprobe(snapshot, true);
    EXPECT_GE(number(testing::stream(early, "video"), "nb_read_packets"), 60);
    encoder.finish();
    const auto done = testing::ffprobe(path, true);
    EXPECT_EQ(number(testing::stream(done, "video"), "nb_read_packets"), 100);
    EXPECT_EQ(text(testing::stream(done, "video"), "codec_tag_string"), "avc1");
    // A clean finish puts the index of every fragment in front of the first one.
    const std::vector<std::string> boxes = topLevelBoxes(path);
    ASSERT_GE(boxes.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(boxes.begin(), boxes.begin() + 4),
              (std::vector<std::string>{"ftyp", "moov", "sidx", "moof"}));
    EXPECT_EQ(boxes.back(), "mfra");
}

// A live movie's frame rate is variable: each frame is shown from its own time until the next one (a
// gap where ticks were missed holds no frames), the last until extendTo()'s time; ffprobe still reads
// the nominal rate although some times lie off the frame grid.
TEST(MovieEncoderTests, LiveFramesKeepTheirTimesAndTheLastLastsUntilTheEnd) {
    testing::TemporaryFolder folder;
    const auto path = folder / "raw.mov";
    std::vector<double> times;
    for (int tick = 0; tick < 60; ++tick) {
        if (tick >= 10 && tick < 20)
            continue;  // missed ticks
        times.push_back(tick / 60.0);
        if (tick == 30)
            times.push_back(0.5123);  // a late picture, off the grid
    }
    {
        MovieEncoder encoder(path, recorderSettings());
        const Bitmap picture = solid(64, 64);
        for (double t : times)
            encoder.addFrame(picture.view(), t);
        encoder.extendTo(1.5);
        encoder.finish();
    }
    const std::vector<double> shown = testing::ffprobeFrameTimes(path);
    ASSERT_EQ(shown.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(shown[i], times[i] * 1000, 0.02) << "frame " << i;
    const auto probe = testing::ffprobe(path, true);
    const auto video = testing::stream(probe, "video");
    EXPECT_NEAR(number(video, "duration"), 1.5, 0.001);
    EXPECT_EQ(text(video, "r_frame_rate"), "60/1");
    EXPECT_EQ(number(video, "nb_read_packets"), static_cast<double>(times.size()));
}

// A recorder warms the encoder up on a picture before its first tick: the movie holds none of the
// warm-up pictures, starts on a key frame at time 0 and decodes to the real frames only.
TEST(MovieEncoderTests, AWarmUpLeavesNothingInTheMovie) {
    testing::TemporaryFolder folder;
    const auto path = folder / "raw.mov";
    Bitmap warm(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = warm.row(y) + 4 * x;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x < 32 ? 0 : 255);
            p[3] = 255;
        }
    const Bitmap real = solid(64, 64);
    {
        MovieEncoder encoder(path, recorderSettings());
        encoder.warmUp(warm.view());
        for (int i = 0; i < 3; ++i)
            encoder.addFrame(real.view(), i / 60.0);
        EXPECT_THROW(encoder.warmUp(warm.view()), std::logic_error);  // only before the first frame
        encoder.finish();
    }
    const std::vector<double> shown = testing::ffprobeFrameTimes(path);
    ASSERT_EQ(shown.size(), 3u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i], i * 1000 / 60.0, 0.02) << "frame " << i;
    const auto flags =
        Shell::runChecked(testing::ffprobePath(), {"-v", "error", "-select_streams", "v", "-show_entries",
                                                   "packet=flags", "-of", "csv=p=0", path.string()});
    EXPECT_EQ(flags.stdout.substr(0, 1), "K") << flags.stdout;
    const std::string raw = decodedBGRA(path);
    ASSERT_EQ(raw.size(), 3 * 64u * 64u * 4u);
    for (int frame = 0; frame < 3; ++frame)
        for (int x : {8, 56}) {
            SCOPED_TRACE(::testing::Message() << "frame " << frame << ", x " << x);
            const auto* p =
                reinterpret_cast<const std::uint8_t*>(raw.data()) + ((frame * 64 + 32) * 64 + x) * 4;
            EXPECT_NEAR(p[0], blue, 12);
            EXPECT_NEAR(p[1], green, 12);
            EXPECT_NEAR(p[2], red, 12);
        }
    EXPECT_THROW(
        MovieEncoder(folder / "plain.mp4", {.width = 64, .height = 64, .audio = false}).warmUp(real.view()),
        std::logic_error);  // only a live movie warms up
}

}  // namespace
}  // namespace clipmoor
