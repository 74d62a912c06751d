/*
 * Checks AudioFiles and AudioSourceCache against small files made on the spot, most of them by
 * ffmpeg. Decoding is compared with known lengths and with a loudness measurement over the whole
 * file, and failures with the exact error a caller sees. The cache tests change a file's sound
 * while restoring its size and time, so an old loudness proves a remembered description and a new
 * one proves a fresh measurement.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/net/Sha256.h"
#include "ExportKit/audio/AudioFiles.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg;

struct AudioFilesTest : ::testing::Test {
    clipmoor::testing::TemporaryFolder folder;

    // A sine of the given level (dBFS) made by the ffmpeg command line.
    fs::path sine(const std::string& name, int rate, int channels, double seconds, double volumeDb = -20) {
        const fs::path file = folder.path() / name;
        ffmpeg({"-f", "lavfi", "-i",
                "sine=frequency=997:sample_rate=" + std::to_string(rate) +
                    ":duration=" + std::to_string(seconds),
                "-af", "volume=" + std::to_string(volumeDb) + "dB", "-ac", std::to_string(channels),
                file.string()});
        return file;
    }

    // Returns the error so that a test can inspect its fields. If decoding succeeds, the failure
    // is recorded and an empty error returned, so the caller's remaining checks still run.
    static ToolError errorOf(const fs::path& file) {
        try {
            AudioFiles::decode(file);
        } catch (const ToolError& error) {
            return error;
        }
        ADD_FAILURE() << "decoded " << file;
        return {};
    }
};

TEST_F(AudioFilesTest, MonoAt44kHzComesBackAsStereoAt48kHz) {
    const auto file = sine("mono.wav", 44100, 1, 2.0);
    const auto samples = AudioFiles::decode(file);
    // Samples are interleaved, so one second holds 48000 × 2 = 96000 values and two seconds
    // 192000. The tolerance of 96 values is 48 frames, or 1 ms, which leaves room for the
    // resampler's edges.
    EXPECT_NEAR(static_cast<double>(samples.size()), 2.0 * 96000, 2.0 * 48);
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
        ASSERT_EQ(samples[i], samples[i + 1]);

    const auto described = AudioFiles::source(file);
    EXPECT_EQ(described.url, file);
    // Compared exactly, so the duration has to come from the count of decoded frames and not from
    // the file's header.
    EXPECT_EQ(described.durationMs, static_cast<double>(samples.size() / 2) / 48000 * 1000);
    ASSERT_TRUE(described.lufs.has_value());
    // Measured while streaming, the same as over the whole decoded file.
    const auto whole = LoudnessMeter::measure(samples, 48000);
    EXPECT_EQ(*described.lufs, whole.integrated);
    EXPECT_EQ(AudioFiles::loudness(file), std::optional(whole));
    EXPECT_TRUE(described.downbeatsMs.empty());
    EXPECT_FALSE(described.bpm || described.loop || described.cleanEnding);
}

TEST_F(AudioFilesTest, SilenceHasItsDurationButNoLoudness) {
    const fs::path file = folder.path() / "silence.wav";
    ffmpeg(
        {"-f", "lavfi", "-i", "anullsrc=sample_rate=48000:channel_layout=stereo", "-t", "3", file.string()});
    const auto described = AudioFiles::source(file);
    // Silence is still readable audio: the description is returned with its length, and only the
    // loudness is left empty.
    EXPECT_EQ(described.durationMs, 3000);
    EXPECT_FALSE(described.lufs.has_value());
}

TEST_F(AudioFilesTest, UnreadableFilesAreOneCodedErrorWithAFixStep) {
    const fs::path movie = folder.path() / "silent.mp4";
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x64:d=0.5", "-pix_fmt", "yuv420p", movie.string()});
    const fs::path text = folder.path() / "notes.mp3";
    writeFileAtomically(text, "not audio at all, only words\n");
    const fs::path fifo = folder.path() / "stream.m4a";
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The decoder has to refuse it without waiting, which is why the time is measured below.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        fs::path file;
        std::string reason;  // empty: any description
    };
    for (const auto& c : {Case{movie, "it has no audio track"}, Case{text, ""}, Case{fifo, ""},
                          Case{folder.path() / "missing.wav", ""}}) {
        SCOPED_TRACE(c.file);
        const auto started = std::chrono::steady_clock::now();
        const auto error = errorOf(c.file);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_EQ(error.code, "audio_unavailable");
        const std::string start = "Could not read the audio file " + c.file.string() + ": ";
        EXPECT_TRUE(error.hint.starts_with(start)) << error.hint;
        EXPECT_TRUE(error.hint.ends_with(".")) << error.hint;
        if (!c.reason.empty()) {
            // For the silent movie the hint is the path sentence followed by "it has no audio
            // track" and a full stop. The other reasons are left open because their wording may
            // come from the decoder.
            EXPECT_EQ(error.hint, start + c.reason + ".");
        }
        EXPECT_EQ(error.cause, "The file is missing, not audio, or in a format this system cannot decode.");
        // Stops the test here if there is no fix, since the next lines read its first step.
        ASSERT_TRUE(error.fix && error.fix->size() == 1);
        EXPECT_EQ(error.fix->front().action, FixStep::Action::info);
        EXPECT_EQ(error.fix->front().text.find("QuickTime"), std::string::npos);
        EXPECT_FALSE(error.retryable || error.details || error.needsUser || error.tellUser);
        EXPECT_THROW(AudioFiles::source(c.file), ToolError);
        // The same unreadable file makes source() throw but loudness() return nothing, so callers
        // of loudness() need no handler for it.
        EXPECT_EQ(AudioFiles::loudness(c.file), std::nullopt);
    }
}

TEST_F(AudioFilesTest, AnUnchangedFileIsMeasuredOnceAndATouchedOneAgain) {
    const auto quiet = sine("quiet.wav", 48000, 2, 1.0, -30);
    const auto loud = sine("loud.wav", 48000, 2, 1.0, -10);
    // The cache test only works if both files have the same size; otherwise the copy below would
    // change the key through its size, whatever the time.
    ASSERT_EQ(fs::file_size(quiet), fs::file_size(loud));
    AudioSourceCache sources;
    const auto first = sources.source(quiet);
    ASSERT_TRUE(first.lufs.has_value());

    // Same size and time: the remembered description, though the sound changed underneath.
    const auto stamp = fs::last_write_time(quiet);
    fs::copy_file(loud, quiet, fs::copy_options::overwrite_existing);
    // Copying gives the file a new modification time. Putting the old one back leaves path, size
    // and time as they were when the first description was stored.
    fs::last_write_time(quiet, stamp);
    EXPECT_EQ(sources.source(quiet), first);
    // Another cache (another studio) measures for itself.
    EXPECT_NEAR(*AudioSourceCache().source(quiet).lufs - *first.lufs, 20.0, 0.1);

    // Now only the time differs, and that must be enough to measure again. The sound went from -30
    // to -10 dB, so the loudness rises by 20.
    fs::last_write_time(quiet, stamp + std::chrono::seconds(5));
    const auto again = sources.source(quiet);
    ASSERT_TRUE(again.lufs.has_value());
    EXPECT_NEAR(*again.lufs - *first.lufs, 20.0, 0.1);
}

// A long session with many files keeps a bounded number of descriptions: the one used longest ago
// goes first, so a file in use stays remembered.
TEST_F(AudioFilesTest, TheCacheDropsTheFileUsedLongestAgo) {
    const auto a = sine("a.wav", 48000, 2, 1.0, -30);
    const auto b = sine("b.wav", 48000, 2, 1.0, -30);
    const auto c = sine("c.wav", 48000, 2, 1.0, -30);
    const auto loud = sine("loud.wav", 48000, 2, 1.0, -10);
    AudioSourceCache sources(2);
    const auto firstA = sources.source(a);
    ASSERT_TRUE(firstA.lufs.has_value());
    sources.source(b);
    sources.source(a);  // b is now the one used longest ago
    sources.source(c);
    EXPECT_EQ(sources.size(), 2u);

    // Changed underneath with the same size and time: a remembered file keeps its old description,
    // a dropped one is measured again.
    for (const fs::path& file : {a, b}) {
        const auto stamp = fs::last_write_time(file);
        fs::copy_file(loud, file, fs::copy_options::overwrite_existing);
        fs::last_write_time(file, stamp);
    }
    // a has to be asked for before b. At this point the cache holds a and c, with a used longest
    // ago, so measuring b first would drop a and the check would fail. Asking for a makes c the
    // oldest, and b then takes c's place.
    EXPECT_EQ(sources.source(a), firstA);
    const auto b2 = sources.source(b);
    ASSERT_TRUE(b2.lufs.has_value());
    EXPECT_NEAR(*b2.lufs - *firstA.lufs, 20.0, 0.1);
    EXPECT_EQ(sources.size(), 2u);
}

TEST_F(AudioFilesTest, CacheKeyIsPathSizeAndModificationTime) {
    const fs::path file = folder.path() / "k.wav";
    writeFileAtomically(file, "12345");
    // The file clock may count from another epoch than Unix time, so the seconds are converted
    // with from_sys before they are set.
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(1700000000))));
    EXPECT_EQ(AudioFiles::cacheKey(file), file.string() + "|5|1700000000.0");
    EXPECT_EQ(AudioFiles::cacheKey(folder.path() / "missing"), std::nullopt);
}

TEST_F(AudioFilesTest, HashesStreamAndRefuseWhatIsNoRegularFile) {
    const fs::path empty = folder.path() / "empty";
    writeFileAtomically(empty, "");
    EXPECT_EQ(AudioFiles::sha256(empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // 3 MiB of varying bytes, meant to take more than one read. A chunk skipped or read twice
    // would give another digest than sha256Hex, which gets all the bytes at once.
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    const fs::path large = folder.path() / "large";
    writeFileAtomically(large, big);
    EXPECT_EQ(AudioFiles::sha256(large), sha256Hex(big));

    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO, a missing path and a folder all raise filesystem_error, not the ToolError that
    // decoding uses. The FIFO again has no writer, so it must be refused without waiting for data.
    for (const auto& file : {fifo, folder.path() / "missing", folder.path()}) {
        SCOPED_TRACE(file);
        EXPECT_THROW(AudioFiles::sha256(file), fs::filesystem_error);
    }
}

}  // namespace
}  // namespace clipmoor
