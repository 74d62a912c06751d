// The editor's playback and rebuild on a 20 s portrait 1080p take planned for the preview (720 ×
// 1280, 30 fps) with a zoom and a blurred region, each figure beside its anchor in the same run. The
// recording has a key frame every second, as the app's recorder writes them (an exact seek decodes
// from the key frame before it, so a longer gap would dominate the edit-to-screen figure):
//  - Player/RealTime plays the whole cut on the real clock: dropped frames (want 0), the longest
//    main-thread closure (want ≤ 16 ms) and the process CPU per shown frame, beside
//    OrderedFrames/FlatOut drawing the same composition as fast as it can (want ≤ 1.2 × its CPU per
//    frame);
//  - Editor/EditToPlanOnScreen (an edit until its plan is in the player, the 0.25 s wait left out)
//    beside Editor/PreviewPlanAlone (want ≤ 1.5 ×).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>

#include "AppModels/editor/EditorWorker.h"
#include "AppModels/editor/ReviewModel.h"
#include "AppModels/editor/StudioEditorMedia.h"
#include "AppModels/player/AudioOutput.h"
#include "AppModels/player/MediaPlayer.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "ExportKit/studio/AudioChecks.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/RenderComposition.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A main thread on the real clock, run by the benchmark's thread; it times every closure it runs.
class RealLoop final : public Scheduler, public MainExecutor {
  public:
    void post(std::function<void()> work) override { after(0ms, std::move(work)); }
    void after(std::chrono::milliseconds delay, std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        timers_.emplace(Steady::now() + delay, std::move(work));
        wake_.notify_all();
    }
    // Runs closures as they fall due until `done` holds.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                if (timers_.empty()) {
                    wake_.wait_for(lock, 50ms);
                    continue;
                }
                const auto due = timers_.begin()->first;
                if (due > Steady::now()) {
                    wake_.wait_until(lock, due);
                    continue;
                }
                work = std::move(timers_.begin()->second);
                timers_.erase(timers_.begin());
            }
            const auto start = Steady::now();
            const double cpuStart = threadCpuMs();
            work();
            longest = std::max(longest, Steady::now() - start);
            longestCpuMs = std::max(longestCpuMs, threadCpuMs() - cpuStart);
        }
    }
    // The longest closure by the wall clock (what the user sees, preemption by other threads
    // included) and by the main thread's own CPU (the work the closure did).
    Steady::duration longest{};
    double longestCpuMs = 0;

    SystemTime now() const override { return clock_.now(); }
    void sleep(std::chrono::duration<double> duration) const override { clock_.sleep(duration); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   SystemTime deadline) const override {
        clock_.waitUntil(lock, wake, deadline);
    }
    std::chrono::nanoseconds monotonic() const override { return clock_.monotonic(); }

  private:
    SystemClock clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Steady::time_point, std::function<void()>> timers_;
};

double cpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// The take, its library and the editor's media, made once.
struct Take {
    testing::TemporaryFolder folder{"clipmoor-player-bench"};
    std::filesystem::path root = folder / "Library";
    SystemClock clock;
    BlockingPool pool{2};
    MusicLibrary music{folder / "music-cache", ""};
    AudioSourceCache sources;
    MediaStudio studio{{.libraryRoot = root,
                        .music = music,
                        .audioSources = sources,
                        .home = folder.path(),
                        .pool = pool,
                        .clock = clock,
                        .scan = {},
                        .frames = {},
                        .text = nullptr,
                        .speedPreset = "ultrafast"}};
    StudioEditorMedia media{{studio, music, sources, folder.path(), std::make_shared<PangoTextSetter>()}};
    LoadedTake take;
    RenderDocument document;

    Take() {
        FlowTarget target;
        target.device = "iPhone 15";
        TakeLog log("take-1", "Demo", "Demo take", "2026-01-01T10:00:00Z", "raw.mov", 0, target);
        log.durationMs = 20000;
        log.display = TakeDisplay{.scale = 3, .size = Size{360, 640}, .inferred = std::nullopt};
        for (int i = 0; i < 6; ++i) {
            TakeStep step;
            step.index = i;
            step.caption = "Step " + std::to_string(i + 1);
            step.tMs = 1500 + i * 3000;
            step.ok = true;
            log.steps.push_back(step);
        }
        ProjectLibrary(root).openProject("Demo", target, std::chrono::system_clock::now());
        const auto directory = root / "demo" / "takes" / log.takeId;
        std::filesystem::create_directories(directory);
        DocumentCoding::writeJSON(log, directory / "events.json");
        std::filesystem::copy_file(
            testing::madeOnce("player-bench-1080p.mp4",
                              {"-f", "lavfi", "-i", "testsrc2=size=1080x1920:rate=30:duration=20", "-c:v",
                               "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p"},
                              std::chrono::seconds(900)),
            directory / log.video);
        take = media.loadTake("take-1");
        document = RenderDocument::defaultFor("take-1");
        document.pacing = "off";
        document.zooms =
            std::vector<ZoomBlock>{ZoomBlock{3000, 9000, 1.6, Point{180, 320}, true, std::nullopt}};
        document.redact = std::vector<RedactRegion>{
            RedactRegion{Rect{20, 40, 200, 60}, std::nullopt, std::nullopt, RedactRegion::Style::blur}};
    }
};

Take& theTake() {
    static Take take;
    return take;
}

void OrderedFramesFlatOut(benchmark::State& state) {
    Take& take = theTake();
    const RenderPlan plan = take.media.previewPlan(take.take, take.document);
    const auto item = take.media.playerItem(take.take, plan);
    std::int64_t frames = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        OrderedFrames stream(*item->composition, 2);
        for (ImageView frame = stream.next(); !frame.empty(); frame = stream.next())
            ++frames;
        cpu += cpuSeconds() - before;
    }
    state.counters["cpu_ms_per_frame"] = 1000 * cpu / static_cast<double>(frames);
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void PlayerRealTime(benchmark::State& state) {
    Take& take = theTake();
    const RenderPlan plan = take.media.previewPlan(take.take, take.document);
    const auto item = take.media.playerItem(take.take, plan);
    RealLoop loop;
    SystemClock clock;
    NullAudioOutput audio(clock);
    std::int64_t shown = 0;
    double cpu = 0;
    std::int64_t dropped = 0;
    for (auto _ : state) {
        MediaPlayer player({loop, loop, audio, 2});
        player.replaceItem(item);
        bool ready = false;
        player.seek(0, [&] { ready = true; });
        loop.runUntil([&] { return ready; });
        const double before = cpuSeconds();
        std::shared_ptr<const Bitmap> last;
        auto subscription = player.observe([&] {
            if (player.frame() != last) {
                last = player.frame();
                ++shown;
            }
        });
        loop.longest = {};
        loop.longestCpuMs = 0;
        player.play();
        loop.runUntil([&] { return player.status() == PlayerStatus::paused; });
        cpu += cpuSeconds() - before;
        dropped += player.droppedFrames();
    }
    state.counters["cpu_ms_per_frame"] = 1000 * cpu / static_cast<double>(std::max<std::int64_t>(1, shown));
    state.counters["dropped_frames"] = static_cast<double>(dropped);
    state.counters["shown_frames"] = static_cast<double>(shown);
    state.counters["longest_main_ms"] = std::chrono::duration<double, std::milli>(loop.longest).count();
    state.counters["longest_main_cpu_ms"] = loop.longestCpuMs;
}

void PreviewPlanAlone(benchmark::State& state) {
    Take& take = theTake();
    // The studio probes the recording and finds its result rectangles once per take: an editor's
    // rebuilds all come after its first.
    benchmark::DoNotOptimize(take.media.previewPlan(take.take, take.document));
    for (auto _ : state)
        benchmark::DoNotOptimize(take.media.previewPlan(take.take, take.document));
}

void EditToPlanOnScreen(benchmark::State& state) {
    Take& take = theTake();
    RealLoop loop;
    EditorWorker worker;
    SystemClock clock;
    NullAudioOutput audio(clock);
    auto player = std::make_shared<MediaPlayer>(MediaPlayer::Dependencies{loop, loop, audio, 2});
    ReviewModel model({take.media, loop, worker, loop, player}, "take-1");
    model.load();
    loop.runUntil([&] { return model.plan() != nullptr || model.error(); });
    double start = 1000;
    for (auto _ : state) {
        const auto before = model.plan();
        start = start == 1000 ? 2000 : 1000;
        model.setTrim(start, std::nullopt);
        const auto began = Steady::now();
        loop.runUntil([&] { return (model.plan() != before && !model.rebuilding()) || model.error(); });
        state.SetIterationTime(
            std::chrono::duration<double>(Steady::now() - began - ReviewModel::rebuildDelay).count());
    }
    state.counters["longest_main_ms"] = std::chrono::duration<double, std::milli>(loop.longest).count();
    state.counters["longest_main_cpu_ms"] = loop.longestCpuMs;
}

// Where the time of an edit goes, part by part, as the editor's rebuild and the player spend it:
// saving, planning, the painter with its sprites painted afresh and taken from the last plan's, the
// player item (the probe reused) and the first frame of the new plan (opening the recording, seeking
// and decoding from the key frame, drawing).
void EditParts(benchmark::State& state) {
    Take& take = theTake();
    RenderDocument document = take.document;
    const auto ms = [](Steady::time_point from) {
        return std::chrono::duration<double, std::milli>(Steady::now() - from).count();
    };
    std::map<std::string, double> total;
    (void)take.media.playerItem(take.take, take.media.previewPlan(take.take, document));
    double trimStart = 1000;
    for (auto _ : state) {
        trimStart = trimStart == 1000 ? 2000 : 1000;
        document.trim = TimeRange{trimStart, 20000};
        auto began = Steady::now();
        (void)take.media.saveDocument(take.take, document);
        total["save_ms"] += ms(began);
        began = Steady::now();
        const RenderPlan plan = take.media.previewPlan(take.take, document);
        total["plan_ms"] += ms(began);
        began = Steady::now();
        benchmark::DoNotOptimize(std::make_shared<const RendererPainter>(plan));
        total["painter_afresh_ms"] += ms(began);
        began = Steady::now();
        const auto item = take.media.playerItem(take.take, plan);
        total["item_reused_ms"] += ms(began);
        began = Steady::now();
        OrderedFrames frames(*item->composition, 2, {}, item->composition->frameCount() / 3);
        total["open_ms"] += ms(began);
        began = Steady::now();
        Bitmap first;
        frames.next(first);
        total["first_frame_ms"] += ms(began);
    }
    for (const auto& [name, sum] : total)
        state.counters[name] = sum / static_cast<double>(state.iterations());
    (void)take.media.saveDocument(take.take, take.document);  // as the editor's benchmark expects it
}

// Real time, so that frames_per_s says whether drawing flat out keeps up with 30 fps at all.
BENCHMARK(OrderedFramesFlatOut)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(PlayerRealTime)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PreviewPlanAlone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(EditParts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(EditToPlanOnScreen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace
}  // namespace clipmoor
