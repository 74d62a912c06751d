// One step of a trim drag on the timeline of a long, busy take (1 hour, 500 captions, 300 zooms,
// 40 plan segments and 40 manual speed segments): the handle's move through the clip lane, the
// edit it makes and the panel's repaint, beside the anchor of the same panel repainted alone.
// Runs on Qt's offscreen platform: no display is needed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <cstdlib>

#include "AppViews/timeline/TimelineLanes.h"
#include "AppViews/timeline/TimelinePanel.h"
#include "BenchSupport.h"
#include "EditorFakes.h"

namespace {

using namespace clipmoor;

constexpr double hourMs = 3600000;

struct BusyTake : testing::EditorBench {
    std::unique_ptr<TimelinePanel> panel;

    BusyTake() {
        bench::application();
        std::vector<double> times;
        for (int n = 0; n < 500; ++n)
            times.push_back(n * hourMs / 500);
        TakeLog log = testing::takeLog("take-1", hourMs, times);
        for (std::size_t n = 0; n < log.steps.size(); ++n)
            log.steps[n].caption = "Caption number " + std::to_string(n);
        RenderDocument document = RenderDocument::defaultFor("take-1");
        std::vector<ZoomBlock> zooms;
        for (int n = 0; n < 300; ++n) {
            ZoomBlock zoom;
            zoom.startMs = n * hourMs / 300;
            zoom.endMs = zoom.startMs + 5000;
            zoom.scale = 1.5;
            zoom.enabled = n % 4 != 0;
            zoom.step = n;
            zooms.push_back(zoom);
        }
        document.zooms = zooms;
        std::vector<SpeedSegment> speed;
        std::vector<EditTimeline::Segment> segments;
        double out = 0;
        for (int n = 0; n < 40; ++n) {
            const double from = n * hourMs / 40;
            speed.push_back({from + 10000, from + 40000, n % 2 ? 2.0 : 0.5});
            const double length = hourMs / 40 - 20000;
            const double rate = n % 3 == 0 ? 1.0 : 1.5;
            segments.push_back({from, from + length, out, out + length / rate});
            out += length / rate;
        }
        document.speed = speed;
        media.addTake(log, document);
        media.segments = segments;
        openLoaded();
        panel = std::make_unique<TimelinePanel>(*model, TimelinePanel::Callbacks{});
        panel->resize(1400, 260);
        panel->show();
        QCoreApplication::processEvents();
        panel->repaint();
    }
};

void send(QWidget& lane, QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF at(x, lane.height() / 2.0);
    QMouseEvent event(type, at, lane.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&lane, &event);
}

// The anchor: the whole panel painted again with nothing changed.
void BM_TimelineRepaint(benchmark::State& state) {
    BusyTake take;
    for (auto _ : state)
        take.panel->repaint();
}
BENCHMARK(BM_TimelineRepaint)->Unit(benchmark::kMillisecond);

// The end handle dragged back and forth: each step is a pointer move, a trim edit and the repaint.
void BM_TimelineTrimDragStep(benchmark::State& state) {
    BusyTake take;
    QWidget& lane = *take.panel->lanes().at(1);
    const double end = lane.width() - 4;
    send(lane, QEvent::MouseButtonPress, end, Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        send(lane, QEvent::MouseMove, end - 100 - (step++ % 2) * 50, Qt::NoButton, Qt::LeftButton);
        take.panel->repaint();
    }
    send(lane, QEvent::MouseButtonRelease, end - 100, Qt::LeftButton, Qt::NoButton);
    if (!take.model->document().trim)
        state.SkipWithError("the drag did not trim");
}
BENCHMARK(BM_TimelineTrimDragStep)->Unit(benchmark::kMillisecond);

}  // namespace
