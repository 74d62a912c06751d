// A cached catalogue track previewed from the sound tab: from the click on its preview button to the
// first sound handed to the sound server (the QAudioSink pulling samples that are not silence from
// the preview's player, the real MediaPlayer over the real QtAudioOutput), beside decoding the first
// second of the same file with MediaIO's AudioDecoder alone. What the sound server adds after it is
// taken (its own buffer) is not in the figure: the sink's clock cannot be read per click.
//
// Needs a sound server with a sink: run it inside tests/x11/x11-session.sh (PulseAudio with a null
// sink); without one the benchmark says so and stops.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <atomic>
#include <chrono>
#include <cmath>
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

template <class Done>
bool waitFor(Done done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void BM_CachedPreviewClickToFirstSound(benchmark::State& state) {
    bench::application();
    QtMainExecutor main;
    QtScheduler scheduler;
    EditorWorker worker;
    QtAudioOutput sink(scheduler);
    if (!sink.hasDevice()) {
        state.SkipWithError("no sound device: run inside tests/x11/x11-session.sh");
        return;
    }
    ScaledAudioOutput scaled(sink, TrackPreviewer::volume);
    FirstSound probe(scaled);
    CachedMusic music;
    try {
        music.library.localURL(benchTrack());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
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
    int silent = 0;
    for (auto _ : state) {
        probe.reset();
        const auto clicked = Clock::now();
        button->click();
        // A click that gives no sound counts the whole limit (and is counted apart).
        double seconds = std::chrono::duration<double>(limit).count();
        if (waitFor([&probe] { return probe.heard(); }, limit))
            seconds = std::chrono::duration<double>(probe.at() - clicked).count();
        else
            ++silent;
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
        // Stopped again before the next click, as a user listens to one preview after another.
        button->click();
        QCoreApplication::processEvents();
    }
    state.counters["slowest_ms"] = slowest * 1000;
    state.counters["silent_clicks"] = silent;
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
