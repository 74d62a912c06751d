// A plan is rebuilt on every edit in the editor and for every export preset, always with a length
// range. Its cost is measured beside reading the take's two documents (the anchor, same run), and the
// 3,000-step plan beside the 300-step one shows that no step grows faster than the take.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "DemoCore/documents/DocumentCoding.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/RenderPlan.h"

namespace {

using namespace clipmoor;

// An iPhone take of `count` steps 1.5 to 5 s apart, logged as the studio logs them: each step with its
// screen title and digest, a caption event, the action event with the element's label and id, and a
// screen change where the title changed; every fifth step types.
TakeLog take(std::size_t count) {
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> gap(1500, 5000);
    std::uniform_real_distribution<double> unit(0, 1);
    TakeLog log;
    log.takeId = "take-20261216-120000";
    log.project = "bench";
    log.title = "Bench";
    log.createdAt = "2026-12-16T12:00:00Z";
    log.video = "raw.mov";
    log.clock = TakeLog::newClock;
    log.target.kind = TargetKind::ios;
    log.target.device = "iPhone 16";
    log.display = TakeDisplay{3, Size{393, 852}, std::nullopt};
    double t = 1000;
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::int64_t>(i);
        const bool typing = i % 5 == 4;
        const bool changes = unit(engine) < 0.3;
        const std::string caption = "Step " + std::to_string(i + 1) + ": open the next screen";
        TakeStep step;
        step.index = index;
        step.action = typing ? FlowStep::Action::typeText : FlowStep::Action::tap;
        step.caption = caption;
        step.tMs = t;
        step.endMs = t + (typing ? 1800 : 200);
        step.ok = true;
        step.screenChanged = changes;
        step.screenTitle = "Screen " + std::to_string(i / 3);
        step.screenDigest =
            "sha256:" + std::to_string(std::uniform_int_distribution<std::uint64_t>()(engine));
        step.keyboard = typing;
        log.steps.push_back(step);
        TakeEvent said;
        said.tMs = t;
        said.kind = TakeEvent::Kind::caption;
        said.text = caption;
        said.step = index;
        log.events.push_back(said);
        TakeEvent e;
        e.tMs = t;
        e.kind = typing ? TakeEvent::Kind::type : TakeEvent::Kind::tap;
        e.point = Point{40 + 300 * unit(engine), 100 + 700 * unit(engine)};
        e.rect = Rect(e.point->x - 40, e.point->y - 20, 80, 40);
        e.label = typing ? "Search" : "Continue";
        e.id = typing ? "search-field" : "continue-button";
        e.step = index;
        if (typing)
            e.text = "hello there";
        log.events.push_back(e);
        if (changes) {
            TakeEvent change;
            change.tMs = t;
            change.kind = TakeEvent::Kind::screenChange;
            change.label = "Screen " + std::to_string(i / 3 + 1);
            change.step = index;
            log.events.push_back(change);
        }
        t += gap(engine);
    }
    log.durationMs = t + 1000;
    return log;
}

struct Documents {
    std::string events;
    std::string render;
    // A range well below the paced length, so the fit searches.
    LengthRange length;
};

Documents documents(std::size_t count) {
    const TakeLog log = take(count);
    RenderDocument document = RenderDocument::defaultFor(log.takeId);
    document.pacing = "smart";
    document.titleCard = TextCard{"Bench", "A long take", std::nullopt};
    const double seconds = static_cast<double>(count) * 2;
    return {json::encode(log).encode(true), json::encode(document).encode(true),
            LengthRange{seconds, seconds + 15}};
}

void decodeDocuments(benchmark::State& state) {
    const Documents d = documents(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto log = DocumentCoding::decodeTakeLog(d.events, "events.json", DocumentCoding::eventsMigrations());
        auto render =
            DocumentCoding::decodeRenderDocument(d.render, "render.json", DocumentCoding::renderMigrations());
        benchmark::DoNotOptimize(log);
        benchmark::DoNotOptimize(render);
    }
}
BENCHMARK(decodeDocuments)->Arg(300)->Unit(benchmark::kMillisecond);

void buildPlan(benchmark::State& state) {
    const Documents d = documents(static_cast<std::size_t>(state.range(0)));
    const TakeLog log =
        DocumentCoding::decodeTakeLog(d.events, "events.json", DocumentCoding::eventsMigrations());
    const RenderDocument document =
        DocumentCoding::decodeRenderDocument(d.render, "render.json", DocumentCoding::renderMigrations());
    const PangoTextSetter text;
    const RenderOutput output{1920, 1080, 30, true, SafeArea{}};
    for (auto _ : state) {
        RenderPlan plan =
            RenderPlan::make(log, document, output, d.length, Size{1179, 2556}, {}, ResolvedAudio{}, text);
        benchmark::DoNotOptimize(plan);
    }
    state.counters["steps"] = static_cast<double>(state.range(0));
}
BENCHMARK(buildPlan)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
