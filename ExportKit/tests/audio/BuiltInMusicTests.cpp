// The built-in tracks made in the build, as the app ships them: each file is the catalogue's (name,
// size, digest), decodes to the catalogue's length and measures its loudness; the first beats strike
// where the catalogue puts them; clipmoor-audio serves them from a loopback server and mixes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/Shell.h"
#include "ExportKit/audio/AudioFiles.h"
#include "MediaIO/AudioDecoder.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "Soundtrack/LoudnessMeter.h"
#include "Soundtrack/MusicCatalog.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Tests must only read from this folder, because the first one counts its files. Caches and mixes
// go to temporary folders.
const fs::path shipped = CLIPMOOR_SHIPPED_MUSIC;

// Root mean square over both channels of interleaved 48 kHz stereo. A time becomes an index as ms
// × 48 frames × 2 values, so 400 ms is index 38400. The end is cut to the samples there are, and
// an empty range gives 0 because the divisor is at least 1.
double rms(const std::vector<float>& samples, double fromMs, double toMs) {
    const auto first = static_cast<std::size_t>(2 * std::llround(fromMs * 48));
    const auto last = std::min(samples.size(), static_cast<std::size_t>(2 * std::llround(toMs * 48)));
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(last - first, 1)));
}

TEST(BuiltInMusicTest, EveryShippedTrackHasItsCatalogueFileLengthAndLoudness) {
    struct Measured {
        std::string sha256;
        std::int64_t bytes;
        double lengthMs;
        double lufs;
    };
    const auto& tracks = MusicCatalog::tracks();
    ASSERT_EQ(tracks.size(), 15u);
    std::vector<std::future<Measured>> measuring;
    for (const MusicTrack& track : tracks) {
        // Each track is decoded and measured on its own thread, since one after another would take
        // much longer. The lambda refers to the catalogue's entry, which outlives the work: a
        // future from std::async waits for its thread when destroyed, and `measuring` goes before
        // `tracks`.
        measuring.push_back(std::async(std::launch::async, [&track] {
            const fs::path file = shipped / track.file;
            const auto samples = AudioDecoder::decode(file);
            return Measured{AudioFiles::sha256(file), static_cast<std::int64_t>(fs::file_size(file)),
                            static_cast<double>(samples.size() / 2) / 48.0,
                            LoudnessMeter::measure(samples, 48000).integrated};
        }));
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const MusicTrack& track = tracks[i];
        SCOPED_TRACE(track.id);
        // Results are taken in catalogue order, whichever thread ends first. If a decode threw,
        // get() throws the same exception here, under this track's trace.
        const Measured measured = measuring[i].get();
        // A file name carries the first 8 hex digits of its digest, so changed contents also mean
        // a new name.
        EXPECT_EQ(track.file, track.id + "-" + track.sha256.substr(0, 8) + ".m4a");
        EXPECT_EQ(measured.sha256, track.sha256);
        EXPECT_EQ(measured.bytes, track.bytes);
        EXPECT_NEAR(measured.lengthMs, track.durationMs, 50);
        EXPECT_NEAR(measured.lufs, track.lufs, 0.3);
    }
    // The folder ships the fifteen files and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(shipped), fs::directory_iterator()), 15);
}

// Where a note strikes: the rise of high-frequency energy (first differences) from one 5 ms frame to
// the next, in dB.
std::vector<double> onsetStrength(const std::vector<float>& samples, double untilMs) {
    // 240 frames at 48 kHz are 5 ms, so entry i of the result stands for the time 5 × i ms.
    constexpr std::size_t hop = 240;
    const auto frames = std::min(samples.size() / 2, static_cast<std::size_t>(untilMs * 48));
    std::vector<double> energy;
    // Starts at frame 1 because each difference needs the frame before it. A last piece shorter
    // than 240 frames is left out.
    for (std::size_t first = 1; first + hop <= frames; first += hop) {
        // The small start value keeps the logarithm finite in digital silence, where the energy
        // becomes -90 dB.
        double sum = 1e-9;
        for (std::size_t k = first; k < first + hop; ++k) {
            // Steps of two stay on the left channel. Differences between neighbouring frames
            // favour high frequencies, where the attack of a note stands out from held bass.
            const double d = samples[2 * k] - samples[2 * k - 2];
            sum += d * d;
        }
        energy.push_back(10 * std::log10(sum));
    }
    // The first entry stays 0, having nothing before it to rise from. Falling energy also counts
    // as 0, so the end of a note is never taken for an onset.
    std::vector<double> rise(energy.size(), 0);
    for (std::size_t i = 1; i < energy.size(); ++i)
        rise[i] = std::max(0.0, energy[i] - energy[i - 1]);
    return rise;
}

TEST(BuiltInMusicTest, HotRoadwayIsSilentUntilItsFirstBeatAndStrikesOnItsBeats) {
    const MusicTrack& track = MusicCatalog::track("hot-roadway");
    ASSERT_EQ(std::vector<double>(track.beatsMs.begin(), track.beatsMs.begin() + 3),
              (std::vector<double>{418, 789, 1161}));
    const auto samples = AudioDecoder::decode(shipped / track.file);
    // The window ends 18 ms before the first beat at 418 ms. An RMS of 1e-3 is -60 dBFS, so faint
    // coding noise is allowed but no early note.
    EXPECT_LT(rms(samples, 0, 400), 1e-3);
    // The strongest onset within 150 ms of each of the first twelve beats lies on the beat.
    const auto rise = onsetStrength(samples, track.beatsMs[12] + 200);
    for (std::size_t i = 0; i < 12; ++i) {
        const double beat = track.beatsMs[i];
        SCOPED_TRACE(beat);
        // The search covers 60 entries of 5 ms, from 150 ms before the beat to about 150 ms after
        // it. For the beat at 418 ms, (418 - 150) / 5 is cut to entry 53, or 265 ms, and the last
        // entry is 112, or 560 ms. The first beats are some 371 ms apart, so their neighbours stay
        // outside.
        const auto first = rise.begin() + static_cast<std::ptrdiff_t>((beat - 150) / 5);
        const auto strongest = std::max_element(first, first + 60);
        // For 418 ms the entries 82 to 85 pass, that is 410 to 425 ms.
        EXPECT_NEAR(5.0 * static_cast<double>(strongest - rise.begin()), beat, 10);
    }
}

Shell::Result builtInAudioTool(const std::vector<std::string>& arguments) {
    return Shell::run(CLIPMOOR_AUDIO_TOOL, arguments);
}

TEST(BuiltInMusicTest, TheAudioToolFetchesATrackFromALoopbackServerIntoItsCache) {
    clipmoor::testing::TemporaryFolder folder;
    clipmoor::testing::LoopbackServer server;
    const MusicTrack& track = MusicCatalog::track("magic-space");
    // Serves the real file's bytes, so the download can match the digest in the catalogue.
    server.serve("/music/" + track.file, readFileContents(shipped / track.file));
    const fs::path cache = folder.path() / "cache";
    // Both rounds must print the same path. The first fills the cache, and the hit count below
    // shows that the second did not ask the server again.
    for (int round = 0; round < 2; ++round) {
        const auto fetched = builtInAudioTool({"fetch", track.id, server.url("/music/"), cache.string()});
        ASSERT_EQ(fetched.status, 0) << fetched.stderr;
        EXPECT_EQ(fetched.stdout, (cache / track.file).string() + "\n");
    }
    EXPECT_EQ(AudioFiles::sha256(cache / track.file), track.sha256);
    EXPECT_EQ(server.hits("/music/" + track.file), 1);  // the second call found the verified copy

    // Without a server the bundle's folder serves, with the same checks.
    const fs::path other = folder.path() / "other";
    const auto copied = builtInAudioTool({"fetch", track.id, shipped.string(), other.string()});
    ASSERT_EQ(copied.status, 0) << copied.stderr;
    EXPECT_EQ(AudioFiles::sha256(other / track.file), track.sha256);
}

TEST(BuiltInMusicTest, TheAudioToolMixesARendersMusicToALimitedWav) {
    clipmoor::testing::TemporaryFolder folder;
    const MusicTrack& track = MusicCatalog::track("windows-down");
    const fs::path wav = folder.path() / "mix.wav";
    const auto mixed = builtInAudioTool(
        {"mix", (shipped / track.file).string(),
         R"({"volume": 0.5, "volume_ranges": [{"from_ms": 4000, "to_ms": 6000, "volume": 0}]})", "12000.5",
         wav.string()});
    ASSERT_EQ(mixed.status, 0) << mixed.stderr;
    const auto audio = testing::stream(testing::ffprobe(wav), "audio");
    EXPECT_EQ(testing::text(audio, "codec_name"), "pcm_f32le");
    EXPECT_EQ(testing::number(audio, "sample_rate"), 48000);
    const std::string bytes = readFileContents(wav);
    ASSERT_GT(bytes.size(), 44u);
    std::vector<float> samples((bytes.size() - 44) / sizeof(float));
    // Skips the 44-byte header and copies the rest as floats. memcpy is used because a string's
    // bytes need not be aligned for float; the file's little-endian samples are read in the
    // machine's own byte order.
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * sizeof(float));
    EXPECT_EQ(samples.size(), 2u * 576024);  // ceil(12000.5 ms × 48 kHz) frames
    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    // The limit is -1.5 dBFS, an amplitude of about 0.841, with a little room for rounding.
    EXPECT_LE(peak, std::pow(10.0f, -1.5f / 20) + 1e-4f);
    // Music from the first downbeat at half volume (-6 dB after levelling to -16 LUFS), and the
    // muted range is silent in its middle.
    EXPECT_GT(rms(samples, 1500, 3500), 0.02);
    // The muted range is 4000 to 6000 ms, but 500 ms at either end are left out so that a fade at
    // its edges does not count.
    EXPECT_LT(rms(samples, 4500, 5500), 1e-4);

    struct Wrong {
        std::vector<std::string> arguments;
        const char* code;
    };
    // The first four calls name an existing track and fail on the settings or the length. The last
    // has valid settings but no file, so its code must tell an unusable source from a bad request.
    const std::vector<Wrong> wrong{
        {{"mix", (shipped / track.file).string(), "{\"volume\": 2}", "1000", wav.string()}, "bad_request"},
        {{"mix", (shipped / track.file).string(), "[1]", "1000", wav.string()}, "bad_request"},
        {{"mix", (shipped / track.file).string(), "{}", "-5", wav.string()}, "bad_request"},
        {{"mix", (shipped / track.file).string(), "{}", "nan", wav.string()}, "bad_request"},
        {{"mix", (folder.path() / "none.m4a").string(), "{}", "1000", wav.string()}, "audio_unavailable"},
    };
    for (const Wrong& call : wrong) {
        SCOPED_TRACE(call.arguments[1] + " " + call.arguments[2] + " " + call.arguments[3]);
        const auto refused = builtInAudioTool(call.arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(JSONValue::parse(refused.stderr).get("code")->stringValue().value_or(""), call.code)
            << refused.stderr;
    }
}

// A program inside an app bundle of a build without a music server takes a track by its id from the
// bundle's own Resources/Music into the user's cache, and mixes it.
TEST(BuiltInMusicTest, AProgramInsideTheBundleFillsItsCacheFromTheShippedMusic) {
    clipmoor::testing::TemporaryFolder folder;
    const MusicTrack& track = MusicCatalog::track("magic-space");
    const fs::path bundle = folder.path() / "Clipmoor.app";
    const fs::path program = bundle / "Contents" / "MacOS" / "clipmoor-audio";
    fs::create_directories(program.parent_path());
    // The tool is copied into a bundle layout so that it can find Resources/Music from its own
    // location. copy_file also carries over the permissions, which keeps the copy executable.
    fs::copy_file(CLIPMOOR_AUDIO_TOOL, program);
    fs::create_directories(bundle / "Contents" / "Resources" / "Music");
    fs::copy_file(shipped / track.file, bundle / "Contents" / "Resources" / "Music" / track.file);
    const fs::path caches = folder.path() / "caches";
    // Names the track by id and gives neither server nor folder, so the music has to come from the
    // bundle. HOME and XDG_CACHE_HOME point into the temporary folder, which keeps the test out of
    // the user's real cache.
    const auto mixed = Shell::run(
        program, {"mix", track.id, "{}", "3000", (folder.path() / "mix.wav").string()},
        ShellOptions{.environment = std::map<std::string, std::string>{{"HOME", folder.path().string()},
                                                                       {"XDG_CACHE_HOME", caches.string()},
                                                                       {"CLIPMOOR_APP", ""}}});
    ASSERT_EQ(mixed.status, 0) << mixed.stderr;
    std::vector<fs::path> cached;
    for (const auto& entry : fs::recursive_directory_iterator(caches)) {
        if (entry.is_regular_file())
            cached.push_back(entry.path());
    }
    // Exactly one file may be in the cache afterwards: the track itself, with no temporary or
    // partial copy beside it.
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].filename(), track.file);
    EXPECT_EQ(cached[0].parent_path().filename(), "Music");
    EXPECT_EQ(AudioFiles::sha256(cached[0]), track.sha256);
}

}  // namespace
}  // namespace clipmoor
