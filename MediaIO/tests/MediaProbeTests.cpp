// The probe against ffprobe on every kind of fixture, and the decoder-configuration rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"
#include "MediaIO/MediaProbe.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

using testing::fixture;
using testing::number;
using testing::text;

// Compares what MediaProbe reports with independent expectations: literal values in case tables
// and ffprobe's reading of the same fixture. Most tests call facts(), which also accepts files
// without video, while probe() must throw for those. The last test runs the command-line tool and
// reads its JSON from standard output on success and from standard error on refusal.
TEST(MediaProbeTests, FourCCIsBigEndianTextTrimmedOrADecimalNumber) {
    struct Case {
        std::uint32_t code;
        std::string text;
    };
    // 0x61766331 is the bytes a, v, c, 1. 0x61616320 ends in a space, which is trimmed to "aac",
    // and four spaces leave an empty text. 0xFF000041 holds bytes that aren't printable, so the
    // whole code is written in decimal: 255 × 16777216 + 65 = 4278190145.
    const Case cases[] = {
        {0x61766331, "avc1"}, {0x61616320, "aac"},        {0x20202020, ""},
        {0x61706368, "apch"}, {0xFF000041, "4278190145"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaProbe::fourCC(c.code), c.text) << c.code;
}

TEST(MediaProbeTests, VideoFactsAgreeWithFFprobe) {
    struct Case {
        std::string name;
        std::string codec;
        // Empty for the ProRes rows, where the probe must report no profile at all rather than a
        // placeholder number.
        std::optional<std::int64_t> profile;
    };
    const Case cases[] = {
        {"idx30.mp4", "avc1", 100},      {"idx60.mov", "avc1", 100},      {"vfr.mp4", "avc1", 100},
        {"edit.mp4", "avc1", 100},       {"rot90.mp4", "avc1", 100},      {"hevc.mp4", "hvc1", 1},
        {"prores_apco.mov", "apco", {}}, {"prores_apcs.mov", "apcs", {}}, {"prores_apcn.mov", "apcn", {}},
        {"prores_apch.mov", "apch", {}}, {"prores_ap4h.mov", "ap4h", {}}, {"av.mp4", "avc1", 100},
        {"gops.mp4", "avc1", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = MediaProbe::facts(fixture(c.name));
        const auto& info = facts.info;
        const auto probe = testing::ffprobe(fixture(c.name), true);
        const auto video = testing::stream(probe, "video");
        EXPECT_EQ(info.videoCodec, c.codec);
        EXPECT_EQ(info.profile, c.profile);
        EXPECT_EQ(info.width, number(video, "width"));
        EXPECT_EQ(info.height, number(video, "height"));
        EXPECT_EQ(info.frames, number(video, "nb_read_packets"));
        EXPECT_NEAR(info.nominalFps, number(video, "avg_frame_rate"), 1e-6);
        // ffprobe prints times with six decimals, so the tolerance leaves room for that rounding.
        EXPECT_NEAR(info.durationSeconds, number(probe.asObject()->at("format"), "duration"), 1e-5);
        EXPECT_NEAR(facts.videoStartSeconds, number(video, "start_time"), 1e-5);
        EXPECT_NEAR(facts.videoDurationSeconds, number(video, "duration"), 1e-5);
        // Unlike nominalFps, this rate is the frame count divided by the video track's own
        // duration, not the container's: 30 frames over 1 s give 30.
        EXPECT_NEAR(info.fps, info.frames / number(video, "duration"), 1e-6);
        EXPECT_EQ(info.videoBitrate, number(video, "bit_rate"));
        EXPECT_EQ(info.fileBytes, static_cast<std::int64_t>(std::filesystem::file_size(fixture(c.name))));
        // A missing level is accepted; one that is reported must match ffprobe.
        if (info.level) {
            EXPECT_EQ(*info.level, number(video, "level"));
        }
        // Of these fixtures just this one carries sound; the others must report no audio codec.
        if (c.name == "av.mp4") {
            const auto audio = testing::stream(probe, "audio");
            EXPECT_EQ(info.audioCodec, "aac");
            EXPECT_EQ(info.audioChannels, number(audio, "channels"));
            EXPECT_EQ(info.audioSampleRate, number(audio, "sample_rate"));
            EXPECT_EQ(info.audioBitrate, number(audio, "bit_rate"));
        } else {
            EXPECT_FALSE(info.audioCodec);
        }
    }
}

TEST(MediaProbeTests, TurnedMovieKeepsItsStoredSizeAndReportsTheShownOne) {
    const auto plain = MediaProbe::facts(fixture("idx30.mp4"));
    // The unturned movie is the control: without it, a probe that called every movie rotated would
    // pass.
    EXPECT_FALSE(plain.rotated);
    EXPECT_EQ(plain.rotationDegrees, 0);
    const auto turned = MediaProbe::facts(fixture("rot90.mp4"));
    EXPECT_TRUE(turned.rotated);
    // The stored size stays 160 × 96, and the quarter turn swaps the sides for display, giving 96
    // × 160.
    EXPECT_EQ(turned.info.width, 160);
    EXPECT_EQ(turned.info.height, 96);
    EXPECT_EQ(turned.displayWidth, 96);
    EXPECT_EQ(turned.displayHeight, 160);
    // Which quarter turn is judged against ffmpeg's own upright picture in the grabber's tests.
    EXPECT_TRUE(turned.rotationDegrees == 90 || turned.rotationDegrees == 270) << turned.rotationDegrees;
}

TEST(MediaProbeTests, AudioFilesHaveFactsButNoVideoTrack) {
    struct Case {
        std::string name;
        std::string codec;
        int channels;
        int rate;
    };
    // Uncompressed sound is "lpcm" whichever container holds it. The leading dot in ".mp3" is part
    // of the expected code, and "vorbis" has six letters, so it can't be the text of a four-byte
    // code.
    const Case cases[] = {
        {"mono44.wav", "lpcm", 1, 44100}, {"u8.wav", "lpcm", 1, 22050},    {"surround.m4a", "aac", 6, 48000},
        {"tone.mp3", ".mp3", 1, 44100},   {"tone.flac", "flac", 1, 48000}, {"tone.ogg", "vorbis", 1, 48000},
        {"tone.caf", "lpcm", 1, 48000},   {"tone.aiff", "lpcm", 1, 48000}, {"tone.m4a", "aac", 1, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = MediaProbe::facts(fixture(c.name));
        EXPECT_FALSE(facts.hasVideo);
        EXPECT_EQ(facts.info.audioCodec, c.codec);
        EXPECT_EQ(facts.info.audioChannels, c.channels);
        EXPECT_EQ(facts.info.audioSampleRate, c.rate);
        // The same file that facts() just described must make probe() throw, with a hint that
        // gives the file name without its folder.
        try {
            MediaProbe::probe(fixture(c.name));
            ADD_FAILURE() << "no error for a file without video";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "not_found");
            EXPECT_EQ(error.hint, c.name + " has no video track.");
        }
    }
}

TEST(MediaProbeTests, AudioSampleCountLeavesOutPrimingAndPadding) {
    for (const char* name : {"tone.m4a", "tone.flac", "mono44.wav"}) {
        SCOPED_TRACE(name);
        MediaFile file(fixture(name));
        // Dereferenced unchecked, which holds because each of these fixtures has an audio track.
        const int stream = *file.firstStream(AVMEDIA_TYPE_AUDIO);
        const double rate = *MediaProbe::facts(fixture(name)).info.audioSampleRate;
        // One second of sound holds as many samples as the rate. AAC is stored in blocks, commonly
        // of 1024 samples, so 48000 samples need 47 blocks holding 48128; adding up whole blocks
        // would give too many.
        EXPECT_EQ(MediaProbe::countSamples(file, stream), static_cast<std::int64_t>(rate));  // 1 s
    }
}

TEST(MediaProbeTests, CommandPrintsTheFactsAsJSONAndErrorsAsJSON) {
    const auto ok = Shell::run(CLIPMOOR_MEDIA_PROBE, {fixture("av.mp4").string()});
    // Ends the test at once on failure, since the output parsed next is meaningful just after a
    // successful run.
    ASSERT_EQ(ok.status, 0) << ok.stderr;
    const auto json = JSONValue::parse(ok.stdout);
    // A reference into json, so json must stay alive while video is used.
    const auto& video = json.asObject()->at("video");
    EXPECT_EQ(text(video, "codec"), "avc1");
    EXPECT_EQ(number(video, "frames"), 30);
    EXPECT_EQ(text(json.asObject()->at("audio"), "codec"), "aac");
    EXPECT_NEAR(number(json, "duration_s"),
                number(testing::ffprobe(fixture("av.mp4")).asObject()->at("format"), "duration"), 1e-6);

    // A device stands in for a refused file: the tool must exit with 1 and still give an error
    // that parses.
    const auto refused = Shell::run(CLIPMOOR_MEDIA_PROBE, {"/dev/zero"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(text(JSONValue::parse(refused.stderr), "code"), "bad_request");
}

}  // namespace
}  // namespace clipmoor
