// The loudness meter beside libebur128 on the same samples, and a ten-minute mix beside FFmpeg's
// limiter on the same PCM. Both pairs run in one program, so their ratio is measured in one run.

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>

#include "DemoCore/process/Shell.h"
#include "Soundtrack/AudioMixer.h"
#include "Soundtrack/LoudnessMeter.h"
#include "Soundtrack/Soundtrack.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

constexpr std::size_t rate = 48000;

// One minute of stereo noise with a little tone in it, made once.
const std::vector<float>& minuteOfNoise() {
    static const std::vector<float> samples = [] {
        std::mt19937 random(5);
        std::normal_distribution<float> noise(0, 0.15f);
        std::vector<float> out(2 * 60 * rate);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = noise(random) + 0.3f * static_cast<float>(std::sin(static_cast<double>(i / 2) * 0.07));
        }
        return out;
    }();
    return samples;
}

void BM_LoudnessMeter(benchmark::State& state) {
    const std::vector<float>& samples = minuteOfNoise();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoudnessMeter::measure(samples, rate));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples.size() / 2));
}
BENCHMARK(BM_LoudnessMeter)->Unit(benchmark::kMillisecond);

// Anchor: the reference meter, integrated loudness only, over the same samples.
void BM_Libebur128(benchmark::State& state) {
    const std::vector<float>& samples = minuteOfNoise();
    for (auto _ : state) {
        ebur128_state* meter = ebur128_init(2, rate, EBUR128_MODE_I);
        ebur128_add_frames_float(meter, samples.data(), samples.size() / 2);
        double loudness = 0;
        ebur128_loudness_global(meter, &loudness);
        benchmark::DoNotOptimize(loudness);
        ebur128_destroy(&meter);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples.size() / 2));
}
BENCHMARK(BM_Libebur128)->Unit(benchmark::kMillisecond);

struct TenMinutes {
    AudioPlan plan;
    AudioSamples samples;
};

// Looped music under twenty voice-overs, ducked, at a level that keeps the limiter busy.
const TenMinutes& tenMinutes() {
    static const TenMinutes fixture = [] {
        TenMinutes out;
        const double durationMs = 600000;
        AudioSource music;
        music.url = "/bench/music.m4a";
        music.durationMs = 60000;
        music.lufs = -22;
        music.loop = TimeRange{5000, 55000};
        out.samples[music.url] = std::make_shared<std::vector<float>>(minuteOfNoise());
        AudioSource voice;
        voice.url = "/bench/voice.wav";
        voice.durationMs = 8000;
        voice.lufs = -18;
        auto voiceSamples = std::make_shared<std::vector<float>>(2 * 8 * rate);
        for (std::size_t i = 0; i < voiceSamples->size(); ++i) {
            (*voiceSamples)[i] = 0.5f * static_cast<float>(std::sin(static_cast<double>(i / 2) * 0.03));
        }
        out.samples[voice.url] = voiceSamples;

        std::vector<AudioPlan::Clip> clips = AudioPlan::musicClips(MusicSettings{}, music, durationMs);
        for (int i = 0; i < 20; ++i) {
            if (auto clip = AudioPlan::segment(AudioClip{}, i, voice, 2000 + 29000.0 * i, durationMs)) {
                clips.push_back(*clip);
            }
        }
        AudioPlan::Scheduled scheduled = AudioPlan::schedule(std::move(clips), durationMs);
        out.plan.clips = AudioPlan::duck(std::move(scheduled.clips), MusicSettings::defaultDuckDb);
        out.plan.durationMs = durationMs;
        return out;
    }();
    return fixture;
}

void BM_MixAndLimitTenMinutes(benchmark::State& state) {
    const TenMinutes& fixture = tenMinutes();
    for (auto _ : state) {
        AudioMixer mixer(fixture.plan, fixture.samples, Soundtrack::ceilingDb);
        std::size_t total = 0;
        for (;;) {
            std::vector<float> block = mixer.read(1024);
            if (block.empty())
                break;
            total += block.size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_MixAndLimitTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Anchor: FFmpeg's limiter alone over the same ten minutes, already mixed, read from a file.
void BM_FfmpegAlimiterTenMinutes(benchmark::State& state) {
    auto ffmpeg = Shell::find("ffmpeg", {"/usr/bin/ffmpeg"});
    if (!ffmpeg) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    // The PCM is read from memory (tmpfs) where the machine has it, so the disk is not measured.
    std::error_code missing;
    testing::TemporaryFolder folder("clipmoor-bench",
                                    std::filesystem::is_directory("/dev/shm", missing) ? "/dev/shm" : "/tmp");
    const std::filesystem::path pcm = folder / "mix.f32";
    {
        const TenMinutes& fixture = tenMinutes();
        AudioMixer mixer(fixture.plan, fixture.samples, Soundtrack::ceilingDb);
        std::vector<float> mixed = mixer.mix(0, mixer.totalFrames());
        std::ofstream file(pcm, std::ios::binary);
        file.write(reinterpret_cast<const char*>(mixed.data()),
                   static_cast<std::streamsize>(mixed.size() * sizeof(float)));
    }
    const std::vector<std::string> arguments = {"-v",    "error",    "-f", "f32le", "-ar",
                                                "48000", "-ac",      "2",  "-i",    pcm.string(),
                                                "-af",   "alimiter", "-f", "null",  "-"};
    for (auto _ : state) {
        Shell::Result result =
            Shell::run(*ffmpeg, arguments, ShellOptions{.timeout = std::chrono::minutes(5)});
        if (!result.succeeded()) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
}
BENCHMARK(BM_FfmpegAlimiterTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace clipmoor
