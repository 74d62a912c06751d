// A keystroke in the captions tab of a 500-step take, through the field to the repainted field and
// timeline (its caption lane shows the text), beside the anchor of the same caption edit made on the
// model without any view: the copy, the comparison, the undo run and the change notification. Qt's
// offscreen platform; what is repainted is what the views marked dirty, painted as the event loop
// paints it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTest>

#include "AppViews/inspector/InspectorPane.h"
#include "AppViews/timeline/TimelinePanel.h"
#include "BenchSupport.h"
#include "EditorFakes.h"

namespace {

using namespace clipmoor;

constexpr int stepCount = 500;
constexpr int editedStep = 250;
// Each run edits the same step this many times (the model's hand clock keeps them one undo step).
constexpr int keystrokes = 2000;

void openLongTake(testing::EditorBench& bench) {
    TakeLog log = testing::takeLog("take-1", stepCount * 1000.0);
    for (int n = 0; n < stepCount; ++n) {
        TakeStep step;
        step.index = n;
        step.tMs = n * 1000.0;
        step.caption = "Step " + std::to_string(n + 1) + " of the long take";
        log.steps.push_back(step);
    }
    bench.media.addTake(log);
    bench.openLoaded();
}

void BM_CaptionKeystrokeInTheTabAndLane(benchmark::State& state) {
    bench::application();
    testing::EditorBench bench;
    openLongTake(bench);
    InspectorServices services;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* timeline = new TimelinePanel(*bench.model, TimelinePanel::Callbacks{}, &window);
    timeline->setFixedSize(900, 220);
    layout->addWidget(timeline, 0, Qt::AlignTop);
    QWidget* pane = makeInspectorPane(InspectorTab::captions, *bench.model, services, &window);
    pane->setFixedSize(330, 760);
    layout->addWidget(pane);
    window.show();
    bench.model->setSelection(TimelineSelection::caption(editedStep));
    QPlainTextEdit* field = nullptr;
    for (QPlainTextEdit* each : pane->findChildren<QPlainTextEdit*>()) {
        if (each->accessibleName() == QStringLiteral("Caption for step %1").arg(editedStep + 1))
            field = each;
    }
    if (!field) {
        state.SkipWithError("no field for the step");
        return;
    }
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        QTest::keyClick(field, n++ % 2 == 0 ? Qt::Key_A : Qt::Key_Backspace);
        // The paint the key asked for, as the event loop does it.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_CaptionKeystrokeInTheTabAndLane)->Unit(benchmark::kMicrosecond)->Iterations(keystrokes);

// A second reference: the same keystroke into a lone field of the same kind, with no model and
// nothing else to repaint (what any text field costs).
void BM_KeystrokeInALoneField(benchmark::State& state) {
    bench::application();
    QPlainTextEdit field;
    field.setPlainText(QStringLiteral("Step 251 of the long take"));
    field.resize(300, 60);
    field.show();
    field.setFocus();
    field.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        QTest::keyClick(&field, n++ % 2 == 0 ? Qt::Key_A : Qt::Key_Backspace);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_KeystrokeInALoneField)->Unit(benchmark::kMicrosecond)->Iterations(keystrokes);

// The anchor: the same edit on the model alone.
void BM_CaptionEditOnTheModel(benchmark::State& state) {
    testing::EditorBench bench;
    openLongTake(bench);
    const TakeStep step = bench.model->take()->log.steps[editedStep];
    const std::string shown = bench.model->captionText(step);
    int n = 0;
    for (auto _ : state)
        bench.model->setCaptionText(step, n++ % 2 == 0 ? shown + "a" : shown);
}
BENCHMARK(BM_CaptionEditOnTheModel)->Unit(benchmark::kMicrosecond)->Iterations(keystrokes);

}  // namespace
