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

void BM_SentFeedback_ChangeSelection(benchmark::State& state) {
    bench::application();
    SentLog sent;
    SentFeedbackView view(sent.log, std::nullopt);
    view.resize(760, 560);
    view.show();
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % view.list()->count();
        view.list()->setCurrentRow(row);
        QCoreApplication::processEvents();
    }
    if (!view.diagnosticsText())
        state.SkipWithError("no diagnostics shown");
}

void BM_SentFeedback_Anchor_SetPlainText(benchmark::State& state) {
    bench::application();
    const QString text = QString::fromStdString(diagnostics(0).jsonString(true));
    QPlainTextEdit editor;
    editor.resize(480, 200);
    editor.show();
    for (auto _ : state) {
        editor.setPlainText(text);
        QCoreApplication::processEvents();
    }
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
    SentLog sent;
    SentFeedbackView view(sent.log, std::nullopt);
    view.resize(760, 560);
    view.show();
    const QString text = QString::fromStdString(diagnostics(0).jsonString(true));
    QPlainTextEdit editor;
    editor.resize(480, 200);
    editor.show();
    double anchorMs = 0;
    double selectionMs = 0;
    int row = 0;
    for (auto _ : state) {
        anchorMs += millisecondsOf([&] {
            editor.setPlainText(text);
            QCoreApplication::processEvents();
        });
        selectionMs += millisecondsOf([&] {
            row = (row + 1) % view.list()->count();
            view.list()->setCurrentRow(row);
            QCoreApplication::processEvents();
        });
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["anchor_ms"] = anchorMs / runs;
    state.counters["selection_ms"] = selectionMs / runs;
    state.counters["ratio"] = selectionMs / anchorMs;
    if (!view.diagnosticsText())
        state.SkipWithError("no diagnostics shown");
}

BENCHMARK(BM_SentFeedback_Anchor_SetPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentFeedback_ChangeSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentFeedback_SelectionBesideAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
