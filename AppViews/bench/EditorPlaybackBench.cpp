// Playback of a 20 s portrait 1080p take with a zoom and a blurred region, planned for the preview,
// on the real clock and the Qt event loop. The full take editor (preview, transport time, playhead
// and lanes, inspector) beside its anchor, played in turn in each iteration: a bare VideoSurface of
// the same size fed by a player of the same plan. Each reports the frames its player dropped (the
// editor wants none more than the bare surface), the longest the main thread was held (want ≤ 16 ms)
// and the main thread's processor time per second played.
#include <benchmark/benchmark.h>

#include "AppModels/editor/EditorWorker.h"
#include "AppModels/player/MediaPlayer.h"
#include "AppViews/editor/PreviewCanvas.h"
#include "AppViews/editor/RenderedPlayerView.h"
#include "AppViews/editor/TakeEditorPages.h"
#include "AppViews/editor/TakeEditorView.h"
#include "AppViews/main/MainWindow.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViews/player/VideoSurface.h"
#include "BenchSupport.h"
#include "RealStudio.h"

namespace clipmoor {
namespace {

constexpr int playbackTimeoutMs = 120000;

class NoRevealer final : public FileRevealer {
  public:
    void reveal(const std::filesystem::path&) override {}
};

// The take in a real library and media studio, its editor made by the app's own factory on the Qt
// main thread and a silent sound output that keeps the real time.
struct Scene {
    QApplication& app = bench::application();
    testing::RealStudio real{20, Size{360, 640}, 3};
    RenderDocument document = RenderDocument::defaultFor("take-1");
    QtMainExecutor main;
    QtScheduler scheduler;
    NullAudioOutput audio{scheduler};
    EditorWorker worker;
    InspectorServices inspector;
    NoRevealer revealer;
    TakeEditorPages pages{
        {.editor = {real.media, main, worker, scheduler,
                    [this] { return std::make_unique<NullAudioOutput>(scheduler); }, nullptr},
         .revealer = revealer,
         .inspector = inspector,
         .libraryRoot = real.root}};
    LibraryItem item;
    // The editor's player picture, measured once: the bare surface is given the same size.
    QSize surfaceSize;

    Scene() {
        document.pacing = "off";
        document.zooms =
            std::vector<ZoomBlock>{ZoomBlock{3000, 9000, 1.6, Point{180, 320}, true, std::nullopt}};
        document.redact = std::vector<RedactRegion>{
            RedactRegion{Rect{20, 40, 200, 60}, std::nullopt, std::nullopt, RedactRegion::Style::blur}};
        DocumentCoding::writeJSON(document, real.takeFolder / "render.json");
        item.log = DocumentCoding::readJSON<TakeLog>(real.takeFolder / "events.json");
        item.projectName = "Demo";
        item.projectFolder = "demo";
    }

    std::unique_ptr<TakeEditorView> openEditor(bench::LoopWatch& watch) {
        TakeEditor editor = pages.open(item, nullptr);
        std::unique_ptr<TakeEditorView> view(static_cast<TakeEditorView*>(editor.view));
        view->resize(1240, 780);
        view->show();
        if (!watch.runUntil([&] { return view->model().plan() || view->model().error(); },
                            playbackTimeoutMs) ||
            view->model().error())
            return nullptr;
        surfaceSize = view->canvas()->playerLayer()->surface()->size();
        return view;
    }
};

Scene& scene() {
    static Scene made;
    return made;
}

struct Playback {
    std::int64_t dropped = 0;
    std::int64_t shown = 0;
    double longestGapMs = 0;
    double mainCpuMs = 0;
    double playedMs = 0;
};

// Plays the player's item from its start to its end while the event loop runs.
bool playThrough(MediaPlayer& player, const std::function<void()>& play, Playback& playback) {
    bench::LoopWatch watch;
    bool sought = false;
    player.seek(0, [&] { sought = true; });
    if (!watch.runUntil([&] { return sought; }, playbackTimeoutMs))
        return false;
    std::shared_ptr<const Bitmap> last = player.frame();
    auto counting = player.observe([&] {
        if (player.frame() != last) {
            last = player.frame();
            ++playback.shown;
        }
    });
    const std::int64_t droppedBefore = player.droppedFrames();
    watch.reset();
    play();
    const bool ended =
        watch.runUntil([&] { return player.status() == PlayerStatus::paused; }, playbackTimeoutMs);
    playback.dropped += player.droppedFrames() - droppedBefore;
    playback.longestGapMs = std::max(playback.longestGapMs, watch.longestGapMs());
    playback.mainCpuMs += watch.cpuMsSinceReset();
    playback.playedMs += player.durationMs();
    return ended;
}

// The anchor: the picture alone, at the size the editor shows it.
bool playBare(Scene& s, const std::shared_ptr<const PlayerItem>& item, Playback& playback) {
    MediaPlayer player({s.main, s.scheduler, s.audio});
    VideoSurface surface;
    surface.resize(s.surfaceSize);
    surface.show();
    auto feeding = player.observe([&] { surface.setFrame(player.frame()); });
    player.replaceItem(item);
    return playThrough(
        player, [&] { player.play(); }, playback);
}

// The whole editor playing: every tick moves the playhead and the transport's time.
bool playEditor(Scene& s, Playback& playback) {
    bench::LoopWatch watch;
    std::unique_ptr<TakeEditorView> view = s.openEditor(watch);
    if (!view)
        return false;
    auto& player = dynamic_cast<MediaPlayer&>(view->model().player());
    return playThrough(
        player, [&] { view->model().togglePlay(); }, playback);
}

void report(benchmark::State& state, const char* name, const Playback& playback) {
    const std::string prefix(name);
    state.counters[prefix + "_dropped_frames"] = static_cast<double>(playback.dropped);
    state.counters[prefix + "_shown_frames"] = static_cast<double>(playback.shown);
    state.counters[prefix + "_longest_main_ms"] = playback.longestGapMs;
    state.counters[prefix + "_main_cpu_ms_per_s"] =
        1000 * playback.mainCpuMs / std::max(1.0, playback.playedMs);
}

// Each iteration plays the bare surface, then the editor, so that both meet the same machine.
void BM_EditorPlaybackBesideBareSurface(benchmark::State& state) {
    Scene& s = scene();
    {
        bench::LoopWatch watch;
        if (!s.openEditor(watch)) {
            state.SkipWithError("the editor did not plan the take");
            return;
        }
    }
    const LoadedTake take = s.real.media.loadTake("take-1");
    const auto item = s.real.media.playerItem(take, s.real.media.previewPlan(take, s.document));
    Playback bare;
    Playback editor;
    for (auto _ : state) {
        if (!playBare(s, item, bare) || !playEditor(s, editor)) {
            state.SkipWithError("playback did not reach the end");
            return;
        }
    }
    report(state, "bare", bare);
    report(state, "editor", editor);
}
BENCHMARK(BM_EditorPlaybackBesideBareSurface)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace clipmoor
