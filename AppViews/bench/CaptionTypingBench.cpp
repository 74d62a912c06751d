// A keystroke in the captions tab of a 500-step take, through the field to the repainted tab, beside
// the anchor of the same caption edit made on the model without any view. Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include "AppViews/inspector/InspectorPane.h"
#include "EditorFakes.h"

namespace {

using namespace clipmoor;

constexpr int stepCount = 500;
constexpr int editedStep = 250;
// Each run edits the same step this many times (the model's hand clock keeps them one undo step).
constexpr int keystrokes = 400;

QApplication& application() {
    static int argc = 1;
    static char name[] = "AppViewsBench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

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

void BM_CaptionKeystrokeInTheTab(benchmark::State& state) {
    application();
    testing::EditorBench bench;
    openLongTake(bench);
    InspectorServices services;
    std::unique_ptr<QWidget> pane(makeInspectorPane(InspectorTab::captions, *bench.model, services, nullptr));
    pane->resize(330, 760);
    pane->show();
    bench.model->setSelection(TimelineSelection::caption(editedStep));
    QLineEdit* field = nullptr;
    for (QLineEdit* each : pane->findChildren<QLineEdit*>()) {
        if (each->accessibleName() == QStringLiteral("Caption for step %1").arg(editedStep + 1))
            field = each;
    }
    if (!field) {
        state.SkipWithError("no field for the step");
        return;
    }
    field->setFocus();
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        QTest::keyClick(field, n++ % 2 == 0 ? Qt::Key_A : Qt::Key_Backspace);
        pane->repaint();
    }
}
BENCHMARK(BM_CaptionKeystrokeInTheTab)->Unit(benchmark::kMicrosecond)->Iterations(keystrokes);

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
