// A cached catalogue track previewed from the sound tab (the real MediaPlayer over the real
// QtAudioOutput): from the click on its preview button to the track's first sound at the sound
// server's sink, heard on the sink's monitor with parec, beside decoding the first second of the
// same file with MediaIO's AudioDecoder alone.
//
// The built-in tracks open with their own silence before the first beat (this one 415 ms): the time
// given is when the track's beginning reached the sink, the first loud 10 ms heard less that silence
// (counted from the file: within a block, 10 ms). first_loud_ms is the time until the first loud
// block itself, handed_ms until the first samples that are not silence went to the sound server.
//
// Needs a sound server with a sink: run it inside tests/x11/x11-session.sh (PulseAudio with a null
// sink); without one the benchmark says so and stops.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "AppModels/editor/EditorWorker.h"
#include "AppModels/player/MediaPlayer.h"
#include "AppModels/sound/ScaledAudioOutput.h"
#include "AppModels/sound/TrackPreviewer.h"
#include "AppViews/inspector/InspectorPane.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViews/player/QtAudioOutput.h"
#include "BenchSupport.h"
#include "EditorFakes.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "MediaIO/AudioDecoder.h"
#include "Soundtrack/MusicCatalog.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"
#include "x11/SinkRecording.h"

namespace {

using namespace clipmoor;
using Clock = std::chrono::steady_clock;

// Passes the sound on and notes when the first samples that are not silence go out.
class FirstSound final : public AudioOutput {
  public:
    explicit FirstSound(AudioOutput& output) : output_(output) {}

    void start(Source source) override {
        output_.start([this, source = std::move(source)](float* interleaved, std::size_t frames) {
            source(interleaved, frames);
            if (heard_.load())
                return;
            for (std::size_t i = 0; i < frames * channels; ++i) {
                if (std::abs(interleaved[i]) > 1e-4f) {
                    at_ = Clock::now();
                    heard_.store(true);
                    return;
                }
            }
        });
    }
    void stop() override { output_.stop(); }
    double heardSeconds() const override { return output_.heardSeconds(); }

    void reset() { heard_.store(false); }
    bool heard() const { return heard_.load(); }
    Clock::time_point at() const { return at_; }

  private:
    AudioOutput& output_;
    std::atomic<bool> heard_{false};
    Clock::time_point at_;
};

const MusicTrack& benchTrack() {
    return MusicCatalog::tracks().front();
}

// The track's verified copy in a cache of its own, made from the music the build shipped.
struct CachedMusic {
    testing::TemporaryFolder folder{"clipmoor-preview-bench"};
    MusicLibrary library{folder.path() / "music-cache", MusicLibrary::folderBase(CLIPMOOR_SHIPPED_MUSIC)};
};

// How long the file plays before its first sound.
double leadInSeconds(const std::filesystem::path& file) {
    const std::vector<float> samples = AudioDecoder::decode(file);
    const auto loud =
        std::find_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 1e-3f; });
    return static_cast<double>((loud - samples.begin()) / AudioDecoder::channels) / AudioDecoder::sampleRate;
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_CachedPreviewClickToFirstSound(benchmark::State& state) {
    bench::application();
    QtMainExecutor main;
    QtScheduler scheduler;
    EditorWorker worker;
    QtAudioOutput sink(scheduler);
    const char* sinkName = std::getenv("CLIPMOOR_TEST_SINK");
    if (!sink.hasDevice() || sinkName == nullptr) {
        state.SkipWithError("no sound device: run inside tests/x11/x11-session.sh");
        return;
    }
    ScaledAudioOutput scaled(sink, TrackPreviewer::volume);
    FirstSound probe(scaled);
    CachedMusic music;
    double leadIn = 0;
    try {
        leadIn = leadInSeconds(music.library.localURL(benchTrack()));
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    testing::SinkListener listener(sinkName, music.folder.path() / "monitor.raw");
    if (!listener.until(false, std::chrono::seconds(5))) {
        state.SkipWithError("parec records nothing from the sink");
        return;
    }

    testing::EditorBench editor;
    editor.media.addTake(testing::takeLog("take-1", 20000));
    editor.openLoaded();
    InspectorServices services;
    services.makePreviewer = [&] {
        return std::make_unique<TrackPreviewer>(TrackPreviewer::Dependencies{
            main, worker, std::make_shared<MediaPlayer>(MediaPlayer::Dependencies{main, scheduler, probe}),
            [&music](const MusicTrack& track) { return music.library.localURL(track); }});
    };
    std::unique_ptr<QWidget> pane(makeInspectorPane(InspectorTab::sound, *editor.model, services, nullptr));
    pane->resize(330, 760);
    pane->show();
    const QString name = QStringLiteral("Preview ") + QString::fromStdString(benchTrack().title);
    QAbstractButton* button = nullptr;
    for (QAbstractButton* each : pane->findChildren<QAbstractButton*>()) {
        if (each->accessibleName() == name)
            button = each;
    }
    if (!button) {
        state.SkipWithError("no preview button for the track");
        return;
    }
    QCoreApplication::processEvents();

    constexpr auto limit = std::chrono::seconds(10);
    double slowest = 0;
    double firstLoud = 0;
    double handed = 0;
    int heardClicks = 0;
    int silent = 0;
    for (auto _ : state) {
        probe.reset();
        const auto clicked = Clock::now();
        button->click();
        // A click that gives no sound counts the whole limit (and is counted apart).
        double seconds = std::chrono::duration<double>(limit).count();
        if (const auto heard = listener.until(true, limit)) {
            ++heardClicks;
            firstLoud += secondsBetween(clicked, *heard);
            seconds = std::max(0.0, secondsBetween(clicked, *heard) - leadIn);
            handed += probe.heard() ? secondsBetween(clicked, probe.at()) : 0;
        } else {
            ++silent;
        }
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
        // Stopped again before the next click, as a user listens to one preview after another;
        // the next click comes once the sink is silent.
        button->click();
        listener.until(false, std::chrono::seconds(3));
    }
    const double clicks = std::max(1, heardClicks);
    state.counters["slowest_ms"] = slowest * 1000;
    state.counters["silent_clicks"] = silent;
    state.counters["lead_in_ms"] = leadIn * 1000;
    // Means over the clicks that were heard.
    state.counters["first_loud_ms"] = firstLoud * 1000 / clicks;
    state.counters["handed_ms"] = handed * 1000 / clicks;
}
BENCHMARK(BM_CachedPreviewClickToFirstSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The anchor: the first second of the same file decoded alone.
void BM_DecodeFirstSecondAlone(benchmark::State& state) {
    CachedMusic music;
    std::filesystem::path file;
    try {
        file = music.library.localURL(benchTrack());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        AudioDecoder decoder(file);
        std::vector<float> samples;
        while (samples.size() < std::size_t(AudioDecoder::sampleRate * AudioDecoder::channels) &&
               decoder.read(samples)) {
        }
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_DecodeFirstSecondAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
