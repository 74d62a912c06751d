#include <gtest/gtest.h>

#include "ExportKit/audio/AudioFiles.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

// A file is decoded whole for the mix, so an hour of audio is the most one file may hold.
TEST(LongAudioTest, AudioOverAnHourIsRefused) {
    clipmoor::testing::TemporaryFolder folder;
    const auto file = folder.path() / "long.flac";
    testing::ffmpeg(
        {"-f", "lavfi", "-i", "anullsrc=sample_rate=8000:channel_layout=mono", "-t", "3630", file.string()});
    try {
        AudioFiles::source(file);
        FAIL() << "accepted";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "audio_unavailable");
        EXPECT_EQ(error.hint,
                  "Could not read the audio file " + file.string() + ": it is longer than 60 minutes.");
    }
    EXPECT_EQ(AudioFiles::loudness(file), std::nullopt);
}

}  // namespace
}  // namespace clipmoor
