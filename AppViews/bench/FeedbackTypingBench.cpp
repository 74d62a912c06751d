// Typing 200 characters into the Send Feedback window of a draft with about 500 KB of diagnostics,
// one key every 200 ms (slow enough that the preview is made again after every key), with "What
// will be sent" open, beside the same typing with it closed. Each figure counts the keys' events
// and the timers they start; `max_key_ms` is the slowest key of the run (with the preview open, in
// the paired run). Runs on Qt's offscreen platform: no display is needed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AppFeature/feedback/ReportEnvironment.h"
#include "AppViews/feedback/FeedbackView.h"
#include "BenchSupport.h"
#include "DemoCoreTesting/ManualClock.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;
using namespace clipmoor::feedback;

// The typing never sends.
class NoService final : public FeedbackHTTP {
  public:
    FeedbackResponse send(FeedbackRequest, std::stop_token) override { return {}; }
};

class NoMain final : public MainExecutor {
  public:
    void post(std::function<void()>) override {}
};

// Diagnostics just under the cap: a doctor report and a log of 3,000 lines.
JSONValue largeDiagnostics() {
    JSONValue::Array log;
    for (int line = 0; line < 3000; ++line)
        log.push_back(JSONValue("2026-03-04T10:20:30.123Z tool call list_targets finished in 12 ms; line " +
                                std::to_string(line) + std::string(70, 'x')));
    return JSONValue::object(
        {{"doctor", JSONValue::object({{"ok", true}})}, {"log", JSONValue(std::move(log))}});
}

// A feedback center and Send Feedback windows of drafts with the large diagnostics.
struct Typist {
    clipmoor::testing::TemporaryFolder folder;
    clipmoor::testing::ManualClock clock;
    NoMain main;
    FeedbackFolders folders{folder / "Feedback"};
    FeedbackCenter center{FeedbackCenter::Dependencies{
        .main = main,
        .clock = clock,
        .folders = folders,
        .sentLog = std::make_shared<FeedbackSentLog>(folders.sentLog()),
        .makeUploader =
            [this](std::stop_token shutdown) {
                return FeedbackUploader(
                    FeedbackClient("https://feedback.test", "feedback.test", std::make_shared<NoService>()),
                    FeedbackOutbox(folders.outbox()), clock, shutdown);
            },
        .environment =
            [] {
                return reportEnvironment(ReportFacts{"1.0", "7", "stable", "Debian", {}, "x86_64", {}});
            },
        .collectDiagnostics = {},
        .log = {},
        .present = {},
        .notice = {},
        .captureWindow = {},
        .home = folder.path(),
        .crashReportsFolder = folder / "crashes",
    }};
    std::vector<std::shared_ptr<FeedbackDraft>> drafts;

    Typist() { bench::application(); }
    ~Typist() { center.shutdown(); }

    std::unique_ptr<FeedbackView> window(bool previewOpen) {
        auto draft = center.newDraft();
        draft->set(&FeedbackDraft::diagnostics, std::optional<JSONValue>(largeDiagnostics()));
        drafts.push_back(draft);
        auto view = std::make_unique<FeedbackView>(
            draft, FeedbackViewServices{center, clock, folder / "Library", {}}, [] {});
        view->resize(640, 800);
        view->show();
        if (previewOpen)
            view->previewToggle()->click();
        return view;
    }

    // One key, and the pause after it (long enough for the preview to be made again); its time.
    double key(FeedbackView& view, int index) {
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(view.messageEditor(), static_cast<char>('a' + index % 26));
        clock.advance(std::chrono::milliseconds(200));
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};

void typing(benchmark::State& state, bool previewOpen) {
    Typist typist;
    auto view = typist.window(previewOpen);
    double slowest = 0;
    for (auto _ : state) {
        view->messageEditor()->clear();
        for (int key = 0; key < 200; ++key)
            slowest = std::max(slowest, typist.key(*view, key));
    }
    state.counters["max_key_ms"] = slowest;
    if (typist.drafts.front()->message.size() != 200)
        state.SkipWithError("the keys did not reach the draft");
}

void BM_FeedbackTyping_PreviewClosed(benchmark::State& state) {
    typing(state, false);
}
void BM_FeedbackTyping_PreviewOpen(benchmark::State& state) {
    typing(state, true);
}

// Both windows at once, their keys taking turns: a load that changes during the run weighs on both
// figures alike, so their ratio holds still where the two runs above drift apart.
void BM_FeedbackTyping_OpenBesideClosed(benchmark::State& state) {
    Typist typist;
    auto closed = typist.window(false);
    auto open = typist.window(true);
    double closedMs = 0;
    double openMs = 0;
    double slowest = 0;
    for (auto _ : state) {
        closed->messageEditor()->clear();
        open->messageEditor()->clear();
        for (int key = 0; key < 200; ++key) {
            closedMs += typist.key(*closed, key);
            const double ms = typist.key(*open, key);
            openMs += ms;
            slowest = std::max(slowest, ms);
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["closed_ms"] = closedMs / runs;
    state.counters["open_ms"] = openMs / runs;
    state.counters["ratio"] = openMs / closedMs;
    state.counters["max_key_ms"] = slowest;
    if (typist.drafts.back()->message.size() != 200)
        state.SkipWithError("the keys did not reach the draft");
}

BENCHMARK(BM_FeedbackTyping_PreviewClosed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FeedbackTyping_PreviewOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FeedbackTyping_OpenBesideClosed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
