// Every export preset and codec variant written from a synthetic composition at the preset's real size,
// judged from outside: ffprobe's tag, profile, level, size, rate, frame count, duration and audio track;
// ffmpeg's decoding of the frames in order and their fidelity; the export rules on the probed facts.
// CI writes one 16 s file per codec and a short clip of every other variant; the Full/ matrix (label
// full, `scripts/test.sh --full`) writes every variant at 16 s. And the soundtrack of a mixed sine keeps
// its loudness through the AAC track.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <regex>
#include <set>

#include "DemoCore/process/Shell.h"
#include "ExportKit/audio/AudioFiles.h"
#include "ExportKit/movie/MovieWriter.h"
#include "ExportKit/validation/AppPreviewValidator.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "MovieJudge.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using clipmoor::testing::number;
using clipmoor::testing::text;

constexpr double seconds = 16;
// A short clip checks everything but the length; its cost is in its size (up to 3840 × 1646), so it
// is kept to one second. The pattern codes at under a seventh of every preset's bitrate even that
// soon, far from the bound checked below.
constexpr double clipSeconds = 1;

struct Variant {
    std::string preset;
    VideoCodec codec;
    std::int64_t fps;
    double seconds;
};

// Under the sanitizers the encoders are the same uninstrumented libraries and our code takes the same
// path for every preset of a codec, so one variant per codec is written there; the plain build writes all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool onePerCodec = true;
#else
constexpr bool onePerCodec = false;
#endif

// Every variant at full length (fullLength), or the first of each codec at full length and the others
// as short clips (CI; under the sanitizers only the first of each codec).
std::vector<Variant> everyVariant(bool fullLength) {
    std::vector<Variant> variants;
    std::set<VideoCodec> written;
    for (const ExportPreset& preset : ExportPreset::all()) {
        if (preset.isGIF())
            continue;
        for (VideoCodec codec : preset.codecs())
            for (std::int64_t fps : preset.frameRates()) {
                const bool first = written.insert(codec).second;
                if (fullLength || first)
                    variants.push_back({preset.id, codec, fps, seconds});
                else if (!onePerCodec)
                    variants.push_back({preset.id, codec, fps, clipSeconds});
            }
    }
    return variants;
}

std::string variantName(const ::testing::TestParamInfo<Variant>& info) {
    return info.param.preset + "_" + std::string(VideoCodecs::rawValue(info.param.codec)) + "_" +
           std::to_string(info.param.fps) + (info.param.seconds < seconds ? "_clip" : "");
}

// The fastest encoder speeds that keep the preset's profile (x264's ultrafast gives up High); the
// quality settings stay the preset's.
std::string fastestSpeed(VideoCodec codec) {
    return codec == VideoCodec::hevc ? "ultrafast" : "superfast";
}

class EveryExport : public ::testing::TestWithParam<Variant> {};

TEST_P(EveryExport, IsWhatOutsideToolsRead) {
    const Variant& v = GetParam();
    const double length = v.seconds;
    const ExportPreset preset = ExportPreset::named(v.preset).resolved(v.codec, v.fps);
    // Landscape content, so the portrait App Previews turn.
    const PresetOutput output = preset.output(1920, 1080);
    const std::int64_t frameCount = static_cast<std::int64_t>(length * preset.fps);
    SyntheticFrames frames(output.width, output.height, output.fps, frameCount);
    clipmoor::testing::TemporaryFolder folder;
    const auto destination = folder / preset.fileName();

    MovieWriter::Options options;
    options.speedPreset = fastestSpeed(preset.codec);
    PendingMovie movie = MovieWriter::write(frames, preset, destination, options);
    const MediaInfo info = movie.info();
    // A short clip is judged on every rule but the length, which the full-length files meet.
    ExportPreset rules = preset;
    rules.duration.lower = std::min(rules.duration.lower, length);
    const auto report =
        AppPreviewValidator::validate(PreviewCandidate::from(info, preset.decorated, {}, 0), rules);
    EXPECT_TRUE(report.passed()) << report.json().encode();
    movie.commit();

    const auto probe = clipmoor::testing::ffprobe(destination, true);
    const auto video = clipmoor::testing::stream(probe, "video");
    const std::string tag(VideoCodecs::fourCC(preset.codec));
    EXPECT_EQ(text(video, "codec_tag_string"), tag);
    EXPECT_EQ(number(video, "width"), output.width);
    EXPECT_EQ(number(video, "height"), output.height);
    EXPECT_EQ(number(video, "r_frame_rate"), preset.fps);
    EXPECT_EQ(number(video, "nb_read_packets"), frameCount);
    EXPECT_NEAR(number(video, "duration"), length, 1e-6);
    EXPECT_NEAR(number(probe.asObject()->at("format"), "duration"), length, 0.001);
    switch (preset.codec) {
        case VideoCodec::h264:
            EXPECT_EQ(text(video, "profile"), "High");
            EXPECT_EQ(number(video, "level"), MovieWriter::profileLevel(preset.level));
            EXPECT_EQ(info.level, preset.level);
            EXPECT_EQ(destination.extension(), ".mp4");
            // Average bitrate within reach of the preset's (the pattern is easy to code, so below).
            EXPECT_LT(number(video, "bit_rate"), 1.2 * static_cast<double>(preset.bitrate));
            break;
        case VideoCodec::hevc:
            EXPECT_EQ(text(video, "profile"), "Main");
            EXPECT_EQ(info.profile, 1);
            EXPECT_LT(number(video, "bit_rate"), 1.2 * static_cast<double>(preset.bitrate * 7 / 10));
            break;
        case VideoCodec::prores422HQ:
            EXPECT_EQ(text(video, "profile"), "HQ");
            EXPECT_EQ(destination.extension(), ".mov");
            break;
        case VideoCodec::gif:
            FAIL();
    }
    // The index first, so players start before the whole file arrives.
    if (preset.codec != VideoCodec::prores422HQ) {
        const auto head =
            Shell::runChecked(clipmoor::testing::ffprobePath(), {"-v", "trace", "-i", destination.string()});
        const auto moov = head.stderr.find("type:'moov'");
        const auto mdat = head.stderr.find("type:'mdat'");
        ASSERT_NE(moov, std::string::npos);
        EXPECT_LT(moov, mdat);
    }
    const auto audio = clipmoor::testing::stream(probe, "audio");
    EXPECT_EQ(text(audio, "codec_name"), "aac");
    EXPECT_EQ(number(audio, "sample_rate"), 48000);
    EXPECT_EQ(number(audio, "channels"), 2);
    EXPECT_EQ(clipmoor::testing::probedAudioFrames(probe), MovieWriter::audioFrames(frameCount, output.fps));
    EXPECT_EQ(movie.audioSamples(), static_cast<std::int64_t>(length * 48000));

    // Every frame in order (read at a quarter of the size), and every 40th in full against the drawing,
    // from one decode.
    const auto decoded = clipmoor::testing::decodeBack(destination, frames, folder.path(), {{1, 4}, {40, 1}});
    const auto& order = decoded[0];
    std::vector<std::int64_t> expected(static_cast<std::size_t>(frameCount));
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order.indices, expected);
    const auto& sampled = decoded[1];
    EXPECT_EQ(sampled.indices.size(), static_cast<std::size_t>((frameCount + 39) / 40));
    EXPECT_GT(sampled.worstPsnr, 35);
}

INSTANTIATE_TEST_SUITE_P(MovieExport, EveryExport, ::testing::ValuesIn(everyVariant(false)), variantName);
INSTANTIATE_TEST_SUITE_P(Full, EveryExport, ::testing::ValuesIn(everyVariant(true)), variantName);

// ffmpeg's EBU R128 integrated loudness of a file's audio.
double integratedLoudness(const std::filesystem::path& file) {
    const auto result = Shell::runChecked(
        clipmoor::testing::ffmpegPath(),
        {"-nostats", "-i", file.string(), "-map", "0:a:0", "-af", "ebur128", "-f", "null", "-"},
        {.timeout = std::chrono::seconds(120)});
    std::smatch match;
    const std::string& log = result.stderr;
    static const std::regex summary(R"(Integrated loudness:\s*\n\s*I:\s*(-?[0-9.]+) LUFS)");
    if (!std::regex_search(log, match, summary))
        return 0;
    return std::stod(match[1]);
}

TEST(MovieExportLoudness, AMixedSineKeepsThePlannedLoudness) {
    clipmoor::testing::TemporaryFolder folder;
    const auto sine = folder / "sine.wav";
    clipmoor::testing::ffmpeg(
        {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=20", "-ac", "2", "-c:a", "pcm_s16le", sine.string()});
    const double sourceLufs = integratedLoudness(sine);

    AudioPlan plan;
    plan.durationMs = seconds * 1000;
    AudioPlan::Clip clip;
    clip.role = AudioPlan::Role::music;
    clip.source.url = sine;
    clip.source.durationMs = 20000;
    clip.outStartMs = 0;
    clip.outEndMs = seconds * 1000;
    clip.levelDb = -4;
    plan.clips.push_back(clip);
    const auto mixer = MovieWriter::makeMixer(plan);
    ASSERT_TRUE(mixer);

    const ExportPreset preset = ExportPreset::named("linkedin_16x9");
    SyntheticFrames frames(640, 360, 30, static_cast<std::int64_t>(seconds * 30));
    MovieWriter::Options options;
    options.mixer = mixer.get();
    options.speedPreset = "superfast";
    const auto destination = folder / "mixed.mp4";
    MovieWriter::write(frames, preset, destination, options).commit();

    EXPECT_NEAR(integratedLoudness(destination), sourceLufs - 4, 0.5);
    EXPECT_EQ(clipmoor::testing::probedAudioFrames(destination), 768000);
    // Our own meter agrees with ffmpeg's.
    const auto measured = AudioFiles::loudness(destination);
    ASSERT_TRUE(measured);
    EXPECT_NEAR(measured->integrated, sourceLufs - 4, 0.5);
}

}  // namespace
}  // namespace clipmoor
