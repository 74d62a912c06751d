// The Sent Feedback window with 30 reports of about 500 KB of diagnostics each: changing the
// selection (the detail drawn again with the diagnostics' text) beside the anchor of one
// setPlainText of such a text into a plain editor. Runs on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "AppViews/feedback/SentFeedbackWindow.h"
#include "BenchSupport.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;
using namespace clipmoor::feedback;

JSONValue diagnostics(int entry) {
    JSONValue::Array log;
    for (int line = 0; line < 3000; ++line)
        log.push_back(JSONValue("entry " + std::to_string(entry) + " line " + std::to_string(line) + " " +
                                std::string(120, 'x')));
    return JSONValue::object({{"log", JSONValue(std::move(log))}});
}

struct SentLog {
    clipmoor::testing::TemporaryFolder folder{"clipmoor-sent-bench", "/dev/shm"};
    FeedbackSentLog log{folder / "sent.json"};
    SentLog() {
        for (int entry = 0; entry < 30; ++entry) {
            SentFeedback report;
            report.id = "report-" + std::to_string(entry);
            report.status = SentStatus::sent;
            report.reference = "fb_" + std::to_string(entry);
            report.date = std::chrono::system_clock::now() - std::chrono::minutes(entry);
            report.message = "Report " + std::to_string(entry);
            report.diagnostics = diagnostics(entry);
            log.record(report);
        }
    }
};

// The window over the log, moving its selection down the list a row at a time.
struct Selection {
    SentLog sent;
    SentFeedbackView view{sent.log, std::nullopt};
    int row = 0;
    Selection() {
        view.resize(760, 560);
        view.show();
    }
    void next() {
        row = (row + 1) % view.list()->count();
        view.list()->setCurrentRow(row);
        QCoreApplication::processEvents();
    }
};

// A plain editor given one report's diagnostics text again and again.
struct Anchor {
    QString text = QString::fromStdString(diagnostics(0).jsonString(true));
    QPlainTextEdit editor;
    Anchor() {
        editor.resize(480, 200);
        editor.show();
    }
    void next() {
        editor.setPlainText(text);
        QCoreApplication::processEvents();
    }
};

void BM_SentFeedback_ChangeSelection(benchmark::State& state) {
    bench::application();
    Selection selection;
    for (auto _ : state)
        selection.next();
    if (!selection.view.diagnosticsText())
        state.SkipWithError("no diagnostics shown");
}

void BM_SentFeedback_Anchor_SetPlainText(benchmark::State& state) {
    bench::application();
    Anchor anchor;
    for (auto _ : state)
        anchor.next();
}

double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The two above taking turns in one run: a load that changes during the run weighs on both figures
// alike, so their ratio holds still where the two runs drift apart.
void BM_SentFeedback_SelectionBesideAnchor(benchmark::State& state) {
    bench::application();
    Selection selection;
    Anchor anchor;
    double anchorMs = 0;
    double selectionMs = 0;
    for (auto _ : state) {
        anchorMs += millisecondsOf([&] { anchor.next(); });
        selectionMs += millisecondsOf([&] { selection.next(); });
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["anchor_ms"] = anchorMs / runs;
    state.counters["selection_ms"] = selectionMs / runs;
    state.counters["ratio"] = selectionMs / anchorMs;
    if (!selection.view.diagnosticsText())
        state.SkipWithError("no diagnostics shown");
}

BENCHMARK(BM_SentFeedback_Anchor_SetPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentFeedback_ChangeSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentFeedback_SelectionBesideAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
