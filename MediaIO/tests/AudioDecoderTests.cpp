// Every accepted audio kind comes out as stereo float at 48 kHz with its length and pitch kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/AudioDecoder.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using testing::fixture;

double frequencyOfLeft(const std::vector<float>& samples) {
    int crossings = 0;
    for (std::size_t i = 2; i < samples.size(); i += 2) {
        if ((samples[i - 2] < 0) != (samples[i] < 0))
            ++crossings;
    }
    return crossings / 2.0 / (samples.size() / 2.0 / AudioDecoder::sampleRate);
}

TEST(AudioDecoderTests, LengthPitchAndLevelSurviveDecodingAndResampling) {
    struct Case {
        std::string name;
        // The ffmpeg tool's lossy encoders that made the fixtures pad or trim up to a block.
        std::int64_t framesSlack;
        double pitchSlack;
    };
    const Case cases[] = {{"mono44.wav", 2, 3},  {"u8.wav", 2, 3},    {"surround.m4a", 1024, 10},
                          {"tone.mp3", 1200, 6}, {"tone.flac", 0, 3}, {"tone.ogg", 1024, 6},
                          {"tone.caf", 0, 3},    {"tone.aiff", 0, 3}, {"tone.m4a", 1024, 6},
                          {"av.mp4", 1024, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = AudioDecoder::decode(fixture(c.name));
        ASSERT_EQ(samples.size() % 2, 0u);
        const auto frames = static_cast<std::int64_t>(samples.size() / 2);
        EXPECT_NEAR(frames, 48000, c.framesSlack + 1);
        EXPECT_NEAR(frequencyOfLeft(samples), 1000, c.pitchSlack);
        float peak = 0;
        for (std::size_t i = 0; i < samples.size(); i += 2) {
            ASSERT_TRUE(std::isfinite(samples[i]));
            if (c.name != "surround.m4a") {
                ASSERT_NEAR(samples[i], samples[i + 1], 1e-6);  // mono on both sides
            }
            peak = std::max(peak, std::fabs(samples[i]));
        }
        // lavfi's sine peaks at 1/8; mono is duplicated at full level, not lowered by 3 dB.
        if (c.name != "surround.m4a") {
            EXPECT_NEAR(peak, 0.125, 0.02);
        }
    }
}

TEST(AudioDecoderTests, LengthCapAndMissingTrackAreErrors) {
    try {
        AudioDecoder::decode(fixture("tone.flac"), MediaOpenOptions{.limits = {.maxAudioSeconds = 0.9}});
        ADD_FAILURE() << "decoded past the cap";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
    }
    try {
        AudioDecoder decoder(fixture("idx30.mp4"));
        ADD_FAILURE();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.hint, "idx30.mp4 has no audio track.");
    }
}

}  // namespace
}  // namespace clipmoor

namespace clipmoor {
namespace {

// WAVE and CAF are left out: FFmpeg clamps their declared length to the bytes present, so a cut
// file of theirs cannot be told from a short one.
TEST(AudioDecoderTests, CutFileFailsInsteadOfEndingEarly) {
    testing::TemporaryFolder folder;
    for (const char* name : {"tone.flac", "tone.m4a", "tone.aiff", "tone.ogg", "tone.mp3"}) {
        SCOPED_TRACE(name);
        const auto cut = folder / name;
        std::filesystem::copy_file(fixture(name), cut);
        std::filesystem::resize_file(cut, std::filesystem::file_size(cut) * 6 / 10);
        try {
            const auto samples = AudioDecoder::decode(cut);
            ADD_FAILURE() << "ended normally after " << samples.size() / 2 << " frames";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request") << error.hint;
        }
    }
}

}  // namespace
}  // namespace clipmoor
