/*
 * Runs the audio command line tool as a separate process and checks what a calling program relies
 * on: exit status, JSON or a file list on stdout, and JSON errors on stderr. Measurements and
 * decoded files are compared with what AudioFiles gives in this process for the same input.
 */
#include <gtest/gtest.h>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/Shell.h"
#include "ExportKit/audio/AudioFiles.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// A missing key and a value that is not a string both give "", so a comparison with an expected
// code fails with a readable message instead of dereferencing null.
std::string stringField(const std::string& text, const std::string& key) {
    const auto parsed = JSONValue::parse(text);
    const auto* value = parsed.get(key);
    return value ? value->stringValue().value_or("") : "";
}

Shell::Result audioTool(const std::vector<std::string>& arguments) {
    return Shell::run(CLIPMOOR_AUDIO_TOOL, arguments);
}

TEST(AudioToolTest, MeasuresAndDecodesAFile) {
    clipmoor::testing::TemporaryFolder folder;
    const fs::path file = folder.path() / "tone.m4a";
    testing::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=997:sample_rate=44100:duration=1.5", "-af",
                     "volume=-12dB", file.string()});

    const auto measured = audioTool({"loudness", file.string()});
    ASSERT_EQ(measured.status, 0) << measured.stderr;
    const auto parsed = JSONValue::parse(measured.stdout);
    const auto* integrated = parsed.get("integrated_lufs");
    ASSERT_TRUE(integrated && integrated->numberValue());
    // The tolerance is tiny on purpose: the tool has to print the loudness with nearly full double
    // precision, not rounded for reading.
    EXPECT_NEAR(*integrated->numberValue(), AudioFiles::loudness(file)->integrated, 1e-9);

    const fs::path wav = folder.path() / "tone.wav";
    const auto decoded = audioTool({"decode", file.string(), wav.string()});
    ASSERT_EQ(decoded.status, 0) << decoded.stderr;
    const auto audio = testing::stream(testing::ffprobe(wav), "audio");
    EXPECT_EQ(testing::text(audio, "codec_name"), "pcm_f32le");
    EXPECT_EQ(testing::number(audio, "sample_rate"), 48000);
    EXPECT_EQ(testing::number(audio, "channels"), 2);
    // The file is a 44-byte header followed by 4 bytes per sample. At 48 kHz stereo, 1.5 s is
    // 72000 frames or about 576000 bytes of sound.
    EXPECT_EQ(fs::file_size(wav), 44 + AudioFiles::decode(file).size() * sizeof(float));
}

TEST(AudioToolTest, ReportsErrorsAsJsonAndRefusesWrongCalls) {
    clipmoor::testing::TemporaryFolder folder;
    testing::LoopbackServer server;
    const auto missing = audioTool({"loudness", (folder.path() / "none.wav").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(stringField(missing.stderr, "code"), "audio_unavailable");

    // The server was given nothing to serve, so a track the catalogue knows gets as far as a 404.
    // The unknown id below ends in bad_request instead.
    const auto fetched = audioTool({"fetch", "hot-roadway", server.url("/music/"), folder.path().string()});
    EXPECT_EQ(fetched.status, 1);
    EXPECT_TRUE(
        stringField(fetched.stderr, "hint").starts_with("The music server answered 404 for hot-roadway-"))
        << fetched.stderr;
    const auto unknown = audioTool({"fetch", "no-such-track", server.url("/music/"), folder.path().string()});
    EXPECT_EQ(stringField(unknown.stderr, "code"), "bad_request");

    const auto catalogue = audioTool({"catalogue"});
    ASSERT_EQ(catalogue.status, 0);
    EXPECT_NE(catalogue.stdout.find("\"hot-roadway\""), std::string::npos);
    // Status 2 marks a call with missing arguments, while a well-formed command that fails ends
    // with 1.
    EXPECT_EQ(audioTool({"mix"}).status, 2);
}

}  // namespace
}  // namespace clipmoor
