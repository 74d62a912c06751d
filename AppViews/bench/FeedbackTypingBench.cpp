// Typing 200 characters into the Send Feedback window of a draft with about 500 KB of diagnostics,
// one key every 200 ms (slow enough that the preview is made again after every key), with "What
// will be sent" open, beside the same typing with it closed. Each figure counts the keys' events
// and the timers they start; `max_key_ms` is the slowest key of the run. Runs on Qt's offscreen
// platform: no display is needed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>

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

void typing(benchmark::State& state, bool previewOpen) {
    bench::application();
    clipmoor::testing::TemporaryFolder folder;
    clipmoor::testing::ManualClock clock;
    NoMain main;
    FeedbackFolders folders{folder / "Feedback"};
    FeedbackCenter center(FeedbackCenter::Dependencies{
        .main = main,
        .clock = clock,
        .folders = folders,
        .sentLog = std::make_shared<FeedbackSentLog>(folders.sentLog()),
        .makeUploader =
            [&](std::stop_token shutdown) {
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
    });
    auto draft = center.newDraft();
    draft->set(&FeedbackDraft::diagnostics, std::optional<JSONValue>(largeDiagnostics()));
    FeedbackView view(draft, FeedbackViewServices{center, clock, folder / "Library", {}}, [] {});
    view.resize(640, 800);
    view.show();
    if (previewOpen)
        view.previewToggle()->click();
    double slowest = 0;
    for (auto _ : state) {
        view.messageEditor()->clear();
        for (int key = 0; key < 200; ++key) {
            const auto start = std::chrono::steady_clock::now();
            QTest::keyClick(view.messageEditor(), static_cast<char>('a' + key % 26));
            clock.advance(std::chrono::milliseconds(200));
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            slowest = std::max(slowest, ms);
        }
    }
    state.counters["max_key_ms"] = slowest;
    if (draft->message.size() != 200)
        state.SkipWithError("the keys did not reach the draft");
    center.shutdown();
}

void BM_FeedbackTyping_PreviewOpen(benchmark::State& state) {
    typing(state, true);
}
void BM_FeedbackTyping_PreviewClosed(benchmark::State& state) {
    typing(state, false);
}

BENCHMARK(BM_FeedbackTyping_PreviewClosed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FeedbackTyping_PreviewOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
