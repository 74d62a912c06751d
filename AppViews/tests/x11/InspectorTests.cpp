// The inspector's tabs on the test desktop over a fixture take: each control makes the model's edit
// (one undo step per action, keyed runs merged on the model's clock), reads back what the document
// holds, and shows the take's own texts as written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <future>

#include "AppModels/editor/EditorWorker.h"
#include "AppModels/player/MediaPlayer.h"
#include "AppViews/inspector/InspectorPane.h"
#include "AppViews/main/Appearance.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViews/player/QtAudioOutput.h"
#include "AppViewsTestSupport.h"
#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/process/Shell.h"
#include "EditorFakes.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "SinkRecording.h"
#include "TestSupport/TemporaryFolder.h"
#include "TextPixels.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;

// A 20 s take with five steps; the second caption holds an ampersand, the third step has none.
TakeLog fixtureTake(TargetKind kind = TargetKind::ios, int stepCount = 5) {
    TakeLog log;
    log.takeId = "take-1";
    log.project = "demo";
    log.title = "Fixture take";
    log.video = "take.mov";
    log.durationMs = 20000;
    log.target.kind = kind;
    const char* captions[] = {"Open the app", "Tap & go", nullptr, "Save the note", "Share it"};
    for (int n = 0; n < stepCount; ++n) {
        TakeStep step;
        step.index = n;
        step.tMs = 1000 + 600.0 * n;
        step.action = n == 2 ? FlowStep::Action::typeText : FlowStep::Action::tap;
        if (n < 5 && captions[n])
            step.caption = captions[n];
        else if (n >= 5)
            step.caption = "Step " + std::to_string(n + 1);
        log.steps.push_back(step);
    }
    return log;
}

ZoomBlock zoom(double startMs, double endMs, std::optional<std::int64_t> step, bool enabled = true) {
    ZoomBlock block;
    block.startMs = startMs;
    block.endMs = endMs;
    block.scale = 1.8;
    block.step = step;
    block.enabled = enabled;
    return block;
}

struct InspectorBench {
    QApplication& app = testing::application();
    testing::EditorBench editor;
    InspectorServices services;
    std::unique_ptr<QWidget> pane;

    explicit InspectorBench(const TakeLog& log = fixtureTake(),
                            std::optional<RenderDocument> document = std::nullopt,
                            std::vector<ZoomBlock> planned = {}) {
        // The look every test starts from, whatever an earlier test of the program chose.
        applyAppearance(Appearance::system);
        editor.media.zooms = std::move(planned);
        editor.media.addTake(log, std::move(document));
        editor.openLoaded(log.takeId);
    }
    ReviewModel& model() { return *editor.model; }
    const RenderDocument& document() { return editor.model->document(); }
    std::string undoName() { return editor.undo->undoActionName(); }
    int undoSteps() {
        int steps = 0;
        while (editor.undo->canUndo()) {
            editor.undo->undo();
            ++steps;
        }
        return steps;
    }

    QWidget& show(InspectorTab tab, int width = 330) {
        pane.reset();
        pane.reset(makeInspectorPane(tab, model(), services, nullptr));
        pane->resize(width, 760);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        return *pane;
    }
    template <class T = QWidget>
    T* named(const QString& name) {
        for (T* widget : pane->findChildren<T*>()) {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            const bool matches = widget->accessibleName() == name || (button && button->text() == name);
            if (matches && widget->isVisibleTo(pane.get()))
                return widget;
        }
        return nullptr;
    }
    template <class T = QWidget>
    T* object(const QString& name) {
        return pane->findChild<T*>(name);
    }
    void shoot(const std::string& name) { testing::screenshot(*pane, "inspector/" + name); }
    // The model's keyed runs are timed on its hand clock.
    void pause(std::chrono::milliseconds span) { editor.clock.advance(span); }
};

std::vector<QString> visibleSwitches(QWidget& pane) {
    std::vector<QString> titles;
    for (QCheckBox* box : pane.findChildren<QCheckBox*>()) {
        if (box->isVisibleTo(&pane))
            titles.push_back(box->accessibleName());
    }
    return titles;
}

// ---- Style ----

TEST(StyleInspector, ChipsMakeOneBackgroundStepAndTheLookFollowsTheTarget) {
    InspectorBench bench;
    QWidget& pane = bench.show(InspectorTab::style);
    EXPECT_EQ(visibleSwitches(pane), (std::vector<QString>{"Captions", "Tap ripples"}));
    EXPECT_TRUE(testing::matchesGolden(pane, "inspector-style-330"));
    bench.shoot("style");

    auto* ocean = bench.named<QAbstractButton>("Ocean");
    auto* aurora = bench.named<QAbstractButton>("Aurora");
    ASSERT_TRUE(ocean && aurora);
    EXPECT_TRUE(aurora->isChecked());
    EXPECT_GE(ocean->width(), 58);
    QTest::mouseClick(aurora, Qt::LeftButton);  // the current one: nothing
    EXPECT_FALSE(bench.editor.undo->canUndo());
    QTest::mouseClick(ocean, Qt::LeftButton);
    EXPECT_EQ(bench.document().style.background, "ocean");
    EXPECT_EQ(bench.undoName(), "Background");
    EXPECT_TRUE(ocean->isChecked());
    EXPECT_FALSE(aurora->isChecked());
    bench.editor.undo->undo();
    EXPECT_TRUE(aurora->isChecked());
    EXPECT_FALSE(bench.editor.undo->canUndo());

    // Each switch and the frame are their own steps, however quickly they follow.
    auto* frame = bench.named<QComboBox>("Frame");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->currentText(), "Automatic");
    frame->activated(frame->findText("Window"));
    bench.named<QCheckBox>("Tap ripples")->click();
    EXPECT_EQ(bench.document().style.frame, "window");
    EXPECT_FALSE(bench.document().style.touches);
    EXPECT_EQ(bench.undoName(), "Ripples");
    EXPECT_EQ(bench.undoSteps(), 2);

    // A narrower column has fewer columns; a chip is never narrower than 58 pt.
    const auto columnsAt = [&](int width) {
        bench.show(InspectorTab::style, width);
        QWidget* grid = bench.object<QWidget>("backgroundGrid");
        const auto chips = grid->findChildren<QAbstractButton*>();
        EXPECT_EQ(chips.size(), 8);
        int columns = 0;
        for (QAbstractButton* chip : chips) {
            EXPECT_GE(chip->width(), 58);
            EXPECT_LE(chip->geometry().right(), grid->width());
            columns += chip->y() == chips.front()->y() ? 1 : 0;
        }
        return columns;
    };
    EXPECT_LT(columnsAt(300), columnsAt(440));
}

TEST(StyleInspector, AMacTakeAddsThePointerAndCaptionsAreOneFlagWithTheCaptionsTab) {
    InspectorBench bench(fixtureTake(TargetKind::macos));
    QWidget& pane = bench.show(InspectorTab::style);
    EXPECT_EQ(visibleSwitches(pane), (std::vector<QString>{"Captions", "Click ripples", "Pointer"}));
    // The form is shorter than the column: no scroll bar, no empty trough.
    testing::settle(pane);
    auto* form = qobject_cast<QScrollArea*>(&pane);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->verticalScrollBar()->isVisible()) << "a scroll bar with nothing to scroll";
    bench.shoot("style-mac");
    applyAppearance(Appearance::dark);
    bench.shoot("style-mac-dark");
    applyAppearance(Appearance::system);
    bench.named<QCheckBox>("Pointer")->click();
    EXPECT_FALSE(bench.document().style.cursor);
    EXPECT_EQ(bench.undoName(), "Pointer");

    bench.named<QCheckBox>("Captions")->click();
    EXPECT_EQ(bench.undoName(), "Captions");
    bench.show(InspectorTab::captions);
    auto* show = bench.named<QCheckBox>("Show captions");
    ASSERT_TRUE(show);
    EXPECT_FALSE(show->isChecked());
    show->click();
    EXPECT_TRUE(bench.document().style.captions);
    bench.show(InspectorTab::style);
    EXPECT_TRUE(bench.named<QCheckBox>("Captions")->isChecked());
}

// ---- Camera ----

TEST(CameraInspector, ARowEditCopiesThePlannedListAndResetBringsItBack) {
    InspectorBench bench(fixtureTake(), std::nullopt, {zoom(1200, 3400, 1), zoom(5000, 6500, std::nullopt)});
    QWidget& pane = bench.show(InspectorTab::camera);
    bench.shoot("camera");
    EXPECT_TRUE(bench.named<QPushButton>("Default")->isChecked());
    bench.named<QPushButton>("Punchy")->click();
    EXPECT_EQ(bench.document().style.zoom, "punchy");
    EXPECT_EQ(bench.undoName(), "Zoom Feel");
    bench.model().editStyle("Zoom Feel", std::nullopt, [](RenderStyle& style) { style.zoom = "wild"; });
    for (const char* feel : {"Subtle", "Default", "Punchy", "Off"})
        EXPECT_FALSE(bench.named<QPushButton>(feel)->isChecked()) << feel;
    bench.editor.undo->undo();
    bench.editor.undo->undo();
    EXPECT_FALSE(bench.named("Reset to Automatic"));
    // The step's caption is shown as written, its "&" not taken as a shortcut mark.
    auto* first = bench.named<QCheckBox>(QString::fromUtf8("0:01.2 \u2013 0:03.4  Tap & go"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QString::fromUtf8("0:01.2 \u2013 0:03.4  Tap && go"));
    EXPECT_TRUE(bench.named<QCheckBox>(QString::fromUtf8("0:05.0 \u2013 0:06.5")));

    first->click();
    ASSERT_TRUE(bench.document().zooms);
    ASSERT_EQ(bench.document().zooms->size(), 2u);
    EXPECT_FALSE((*bench.document().zooms)[0].enabled);
    EXPECT_TRUE((*bench.document().zooms)[1].enabled);
    EXPECT_EQ(bench.undoName(), "Zoom Off");
    EXPECT_TRUE(bench.named("Reset to Automatic"));
    // Off and not selected: no strength row.
    EXPECT_FALSE(bench.object<QWidget>("zoom-1200-1")->findChild<QSlider*>()->isVisibleTo(&pane));
    bench.editor.undo->undo();
    EXPECT_FALSE(bench.document().zooms);
    EXPECT_FALSE(bench.named("Reset to Automatic"));

    // An empty list of its own: no zooms, and the way back to the planned ones.
    bench.model().edit("Zoom Off", std::nullopt,
                       [](RenderDocument& document) { document.zooms = std::vector<ZoomBlock>{}; });
    EXPECT_TRUE(bench.named<QLabel>(""));
    auto* empty = pane.findChild<QLabel*>();
    (void)empty;
    bool noZooms = false;
    for (QLabel* label : pane.findChildren<QLabel*>())
        noZooms = noZooms || (label->text() == "No zooms in this take." && label->isVisibleTo(&pane));
    EXPECT_TRUE(noZooms);
    bench.shoot("camera-empty");
    bench.named<QPushButton>("Reset to Automatic")->click();
    EXPECT_FALSE(bench.document().zooms);
    EXPECT_EQ(bench.undoName(), "Automatic Zooms");
    EXPECT_TRUE(bench.object<QWidget>("zoom-1200-1"));
}

TEST(CameraInspector, OneDragIsOneStrengthStepClampedAndAnOffZoomSelectedShowsADisabledSlider) {
    InspectorBench bench(fixtureTake(), std::nullopt, {zoom(1200, 3400, 1), zoom(5000, 6500, 3, false)});
    QWidget& pane = bench.show(InspectorTab::camera);
    auto* row = bench.object<QWidget>("zoom-1200-1");
    auto* slider = row->findChild<QSlider*>();
    ASSERT_TRUE(slider);
    for (int value : {190, 220, 250, 400}) {
        slider->setValue(value);
        bench.pause(200ms);
    }
    ASSERT_TRUE(bench.document().zooms);
    EXPECT_DOUBLE_EQ((*bench.document().zooms)[0].scale, 2.8);
    EXPECT_EQ(bench.undoName(), "Zoom Strength");
    bool shown = false;
    for (QLabel* label : row->findChildren<QLabel*>())
        shown = shown || label->text() == QString::fromUtf8("2.8\u00d7");
    EXPECT_TRUE(shown);
    slider->setValue(10);
    EXPECT_DOUBLE_EQ((*bench.document().zooms)[0].scale, 1.25);
    EXPECT_EQ(bench.undoSteps(), 1);

    auto* off = bench.object<QWidget>("zoom-5000-3");
    EXPECT_FALSE(off->findChild<QSlider*>()->isVisibleTo(&pane));
    QTest::mouseClick(off, Qt::LeftButton, {}, QPoint(off->width() - 4, 4));
    EXPECT_EQ(bench.model().selection(), TimelineSelection::zoom("5000-3"));
    EXPECT_TRUE(off->findChild<QSlider*>()->isVisibleTo(&pane));
    EXPECT_FALSE(off->findChild<QSlider*>()->isEnabled());
    bench.shoot("camera-selected-off");
}

// ---- Captions ----

TEST(CaptionsInspector, TypingIsOneStepUntilAPauseAndOwnWordingDropsTheOverride) {
    InspectorBench bench;
    QWidget& pane = bench.show(InspectorTab::captions);
    bench.shoot("captions");
    auto* third = bench.named<QPlainTextEdit>("Caption for step 3");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->toPlainText(), "");
    EXPECT_EQ(third->placeholderText(), "Caption");
    third->setFocus();
    QTest::keyClicks(third, "Hello");
    EXPECT_EQ(bench.model().captionText(bench.model().take()->log.steps[2]), "Hello");
    EXPECT_EQ(bench.undoName(), "Edit Caption");
    EXPECT_EQ(third->textCursor().position(), 5);
    bench.pause(1s);
    QTest::keyClicks(third, "!");
    EXPECT_EQ(third->toPlainText(), "Hello!");
    EXPECT_EQ(bench.undoSteps(), 2);
    EXPECT_EQ(third->toPlainText(), "");

    // The agent's wording typed back stores no text; an emptied field stores the empty text.
    auto* first = bench.named<QPlainTextEdit>("Caption for step 1");
    first->setFocus();
    first->moveCursor(QTextCursor::End);
    QTest::keyClick(first, Qt::Key_Backspace);
    ASSERT_TRUE(bench.document().captions.size() == 1);
    EXPECT_EQ(bench.document().captions[0].text, "Open the ap");
    QTest::keyClicks(first, "p");
    EXPECT_TRUE(bench.document().captions.empty());
    first->selectAll();
    QTest::keyClick(first, Qt::Key_Backspace);
    ASSERT_EQ(bench.document().captions.size(), 1u);
    EXPECT_EQ(bench.document().captions[0].text, "");

    // Hiding keeps the text; showing again drops the flag only.
    auto* hide = bench.object<QWidget>("caption-0")->findChild<QToolButton*>();
    ASSERT_TRUE(hide);
    EXPECT_EQ(hide->accessibleName(), "Hide caption");
    hide->click();
    EXPECT_EQ(bench.undoName(), "Caption Visibility");
    EXPECT_EQ(bench.document().captions[0].hidden, true);
    EXPECT_EQ(bench.document().captions[0].text, "");
    EXPECT_EQ(hide->accessibleName(), "Show caption");
    bench.shoot("captions-hidden");
    hide->click();
    EXPECT_EQ(bench.document().captions[0].hidden, std::nullopt);
    EXPECT_EQ(bench.document().captions[0].text, "");

    // Captions off: the steps stay but take no input.
    bench.named<QCheckBox>("Show captions")->click();
    EXPECT_FALSE(first->isEnabled());
    bench.shoot("captions-off");
    bench.named<QCheckBox>("Show captions")->click();
    EXPECT_TRUE(first->isEnabled());
    (void)pane;
}

// Where a plain-text edit shows its lines, read through the view's protected geometry.
struct ShownLines : QPlainTextEdit {
    // The top of the first line that reaches into the viewport, in viewport pixels.
    static qreal firstTop(const QPlainTextEdit& edit) {
        const QTextBlock block = (edit.*(&ShownLines::firstVisibleBlock))();
        const QPointF offset = (edit.*(&ShownLines::contentOffset))();
        const qreal blockTop = (edit.*(&ShownLines::blockBoundingGeometry))(block).translated(offset).top();
        const QTextLayout* layout = block.layout();
        for (int n = 0; n < layout->lineCount(); ++n) {
            const QTextLine line = layout->lineAt(n);
            // A line's text is a little shorter than its height: less than half a pixel is no line.
            if (blockTop + line.y() + line.height() > 0.5)
                return blockTop + line.y();
        }
        return blockTop;
    }
};

// A caption field at rest shows whole lines only: its viewport is as tall as its wrapped lines (three
// at most), its first shown line starts at the viewport's top, so no sliver of a line shows above or
// below, and it has no scroll bar of its own. Gives the lines the text wraps to.
int expectWholeLines(const QPlainTextEdit& field) {
    QApplication::processEvents();
    SCOPED_TRACE(field.accessibleName().toStdString());
    const int lineSpacing = field.fontMetrics().lineSpacing();
    const int lines =
        static_cast<int>(std::lround(field.document()->documentLayout()->documentSize().height()));
    EXPECT_EQ(field.viewport()->height(), std::min(lines, 3) * lineSpacing);
    EXPECT_NEAR(ShownLines::firstTop(field), 0, 0.5);
    EXPECT_FALSE(field.verticalScrollBar()->isVisible()) << "a cramped scroll bar inside the field";
    return lines;
}

// Whether the field's third line ends in an ellipsis, as it shows a caption longer than three lines
// while not edited.
bool thirdLineElided(QPlainTextEdit& field) {
    QApplication::processEvents();
    const QImage picture = field.grab().toImage();
    const QRect viewport = field.viewport()->geometry();
    const int baseline =
        viewport.top() + 2 * field.fontMetrics().lineSpacing() + field.fontMetrics().ascent();
    return testing::endsInEllipsis(picture, viewport.left() - 1, viewport.right() + 1, baseline);
}

// The field wraps and grows from one line to three, then scrolls; a caption stays one paragraph:
// Return adds no line break and a pasted one becomes a space, while one the agent wrote is kept.
TEST(CaptionsInspector, TheFieldGrowsToThreeLinesAndKeepsACaptionOneParagraph) {
    TakeLog log = fixtureTake();
    log.steps[3].caption = "First line\nsecond line";
    log.steps[4].caption =
        "Share the note with your whole team: tap Share at the top, pick Mail from the list of apps, "
        "add their names and send it";
    InspectorBench bench(log);
    QWidget& pane = bench.show(InspectorTab::captions, 330);

    // Each field is sized for its stored text when the tab opens: the agent's two lines both show,
    // a long caption shows three whole lines, the third ending in an ellipsis.
    struct Stored {
        int step;
        int lines;
    };
    for (const Stored c : {Stored{1, 1}, Stored{3, 1}, Stored{4, 2}, Stored{5, 4}}) {
        SCOPED_TRACE(c.step);
        auto* stored = bench.named<QPlainTextEdit>(QStringLiteral("Caption for step %1").arg(c.step));
        ASSERT_TRUE(stored);
        EXPECT_EQ(expectWholeLines(*stored), c.lines);
        EXPECT_EQ(thirdLineElided(*stored), c.lines > 3);
    }

    auto* field = bench.named<QPlainTextEdit>("Caption for step 3");
    ASSERT_TRUE(field);
    const int oneLine = field->height();
    const auto linesShown = [&] {
        QApplication::processEvents();
        return static_cast<int>(std::lround(field->document()->documentLayout()->documentSize().height()));
    };
    field->setFocus();
    QTest::keyClicks(field, "Tap");
    EXPECT_EQ(linesShown(), 1);
    EXPECT_EQ(field->height(), oneLine);

    struct Case {
        const char* typed;
        int lines;
    };
    const std::string words = "Tap the blue button to save your note ";
    int previous = oneLine;
    for (const Case& c : {Case{"two", 2}, Case{"three", 3}, Case{"four", 4}}) {
        SCOPED_TRACE(c.typed);
        while (linesShown() < c.lines)
            QTest::keyClicks(field, QString::fromStdString(words));
        if (c.lines <= 3) {
            EXPECT_GT(field->height(), previous) << "grows with its text";
            previous = field->height();
        } else {
            EXPECT_EQ(field->height(), previous) << "three lines at most";
        }
        expectWholeLines(*field);
        const QRect cursor = field->cursorRect();
        EXPECT_GE(cursor.top(), 0) << "the cursor's line is in view";
        EXPECT_LE(cursor.bottom(), field->viewport()->height()) << "the cursor's line is in view";
    }
    EXPECT_FALSE(thirdLineElided(*field)) << "being edited, it shows the text where the cursor is";
    // Every place the field scrolls to shows three whole lines, the last one the text's last line.
    QScrollBar* bar = field->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), linesShown() - 3);
    for (const int top : {0, 1, bar->maximum(), 1, bar->maximum()}) {
        SCOPED_TRACE(top);
        bar->setValue(top);
        expectWholeLines(*field);
    }
    // Left, it shows its start again, cut with an ellipsis after three lines.
    bar->setValue(bar->maximum());
    field->clearFocus();
    expectWholeLines(*field);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(thirdLineElided(*field));
    // The steps at the foot of the form are in the picture.
    auto* form = qobject_cast<QScrollArea*>(&pane);
    ASSERT_TRUE(form);
    form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
    bench.shoot("captions-three-lines");
    applyAppearance(Appearance::dark);
    EXPECT_TRUE(thirdLineElided(*field));
    bench.shoot("captions-three-lines-dark");
    applyAppearance(Appearance::system);

    // A new width wraps each field anew and sizes it again.
    for (const int width : {250, 330}) {
        SCOPED_TRACE(width);
        pane.resize(width, pane.height());
        for (int step = 1; step <= 5; ++step)
            expectWholeLines(*bench.named<QPlainTextEdit>(QStringLiteral("Caption for step %1").arg(step)));
    }

    // Return neither breaks the line nor ends the field's run of edits.
    const std::string before = bench.model().captionText(bench.model().take()->log.steps[2]);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bench.model().captionText(bench.model().take()->log.steps[2]), before);
    EXPECT_FALSE(field->toPlainText().contains('\n'));

    // Pasted lines are joined with spaces.
    QApplication::clipboard()->setText(QStringLiteral("Save\nthe\r\nnote\u2029now"));
    field->selectAll();
    field->paste();
    EXPECT_EQ(bench.model().captionText(bench.model().take()->log.steps[2]), "Save the note now");
    EXPECT_EQ(bench.undoSteps(), 1) << "typing, Return and the paste are one run of edits";

    // The agent's own line break is shown and kept while the user types after it.
    auto* agents = bench.named<QPlainTextEdit>("Caption for step 4");
    EXPECT_EQ(agents->toPlainText(), "First line\nsecond line");
    EXPECT_GT(agents->height(), oneLine);
    agents->setFocus();
    agents->moveCursor(QTextCursor::End);
    QTest::keyClicks(agents, "s");
    EXPECT_EQ(bench.model().captionText(bench.model().take()->log.steps[3]), "First line\nsecond lines");

    // A no-break space is stored as typed.
    agents->selectAll();
    QTest::keyClicks(agents, QStringLiteral("10\u00a0s"));
    EXPECT_EQ(bench.model().captionText(bench.model().take()->log.steps[3]), "10\u00a0s");
}

TEST(CaptionsInspector, ALanePickCentresItsRowAndAClickSelectsAndSeeks) {
    InspectorBench bench(fixtureTake(TargetKind::ios, 40));
    QWidget& pane = bench.show(InspectorTab::captions, 330);
    auto* scroll = qobject_cast<QScrollArea*>(&pane);
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    bench.model().setSelection(TimelineSelection::caption(20));
    QWidget* row = bench.object<QWidget>("caption-20");
    const int middle = row->mapTo(scroll->viewport(), QPoint(0, row->height() / 2)).y();
    EXPECT_NEAR(middle, scroll->viewport()->height() / 2, 2);
    bench.shoot("captions-centred");

    QWidget* other = bench.object<QWidget>("caption-21");
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(bench.model().selection(), TimelineSelection::caption(21));
    EXPECT_NEAR(bench.model().rawPlayheadMs(), 1000 + 600.0 * 21, 1);

    // A click into another row's caption field picks that step too, and the field takes the cursor
    // and the typing that follows.
    auto* field = bench.named<QPlainTextEdit>("Caption for step 23");
    ASSERT_TRUE(field);
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->viewport()->rect().center());
    EXPECT_EQ(bench.model().selection(), TimelineSelection::caption(22));
    EXPECT_NEAR(bench.model().rawPlayheadMs(), 1000 + 600.0 * 22, 1);
    EXPECT_EQ(field->window()->focusWidget(), field);
}

TEST(CaptionsInspector, NoTakeYetShowsNoSteps) {
    testing::application();
    applyAppearance(Appearance::system);
    testing::EditorBench editor;
    editor.media.addTake(fixtureTake());
    editor.open();  // not loaded
    InspectorServices services;
    std::unique_ptr<QWidget> pane(
        makeInspectorPane(InspectorTab::captions, *editor.model, services, nullptr));
    bool shown = false;
    for (QLabel* label : pane->findChildren<QLabel*>())
        shown = shown || (label->text() == "This take has no steps." && label->isVisibleTo(pane.get()));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(pane->findChildren<QPlainTextEdit*>().isEmpty()) << "no step, no caption field";
}

// ---- Pacing ----

TEST(PacingInspector, PacingTrimSpeedAndSlowMotionEditTheDocument) {
    RenderDocument stored = RenderDocument::defaultFor("take-1");
    stored.pacing.reset();
    stored.trim = TimeRange{1500, 18000};
    stored.speed = std::vector<SpeedSegment>{{2000, 4000, 2}, {6000, 9000, 1.3}};
    InspectorBench bench(fixtureTake(), stored);
    QWidget& pane = bench.show(InspectorTab::pacing);
    bench.shoot("pacing");

    auto* smart = bench.named<QCheckBox>("Smart pacing");
    EXPECT_FALSE(smart->isChecked());
    smart->click();
    EXPECT_EQ(bench.document().pacing, "smart");
    smart->click();
    EXPECT_EQ(bench.document().pacing, "off");

    EXPECT_EQ(bench.named<QLabel>("Start")->text(), "0:01.5");
    EXPECT_EQ(bench.named<QLabel>("End")->text(), "0:18.0");
    bench.named<QPushButton>("Reset Trim")->click();
    EXPECT_FALSE(bench.document().trim);
    EXPECT_EQ(bench.named<QLabel>("End")->text(), "0:20.0");
    EXPECT_FALSE(bench.named("Reset Trim"));
    bench.editor.undo->undo();
    EXPECT_TRUE(bench.named("Reset Trim"));

    // A rate off the list selects nothing; the same rate again is no step.
    auto* fast = bench.object<QWidget>("speed-2000-4000")->findChild<QComboBox*>();
    auto* odd = bench.object<QWidget>("speed-6000-9000")->findChild<QComboBox*>();
    EXPECT_EQ(fast->currentText(), QString::fromUtf8("2\u00d7"));
    EXPECT_EQ(odd->currentIndex(), -1);
    EXPECT_EQ(odd->itemText(0), QString::fromUtf8("0.25\u00d7"));
    const std::string before = bench.undoName();
    fast->activated(fast->currentIndex());
    EXPECT_EQ(bench.undoName(), before);
    odd->activated(odd->findText(QString::fromUtf8("0.5\u00d7")));
    EXPECT_EQ((*bench.document().speed)[1].rate, 0.5);
    EXPECT_EQ(bench.undoName(), "Speed Change");

    // Removing the selected segment clears the selection; the last one brings the hint back.
    bench.model().setSelection(TimelineSelection::speed("6000-9000"));
    bench.object<QWidget>("speed-6000-9000")->findChild<QToolButton*>()->click();
    EXPECT_EQ(bench.model().selection(), std::nullopt);
    bench.object<QWidget>("speed-2000-4000")->findChild<QToolButton*>()->click();
    EXPECT_FALSE(bench.document().speed);
    bool hint = false;
    for (QLabel* label : pane.findChildren<QLabel*>())
        hint = hint || (label->text().startsWith("Drag across the Speed lane") && label->isVisibleTo(&pane));
    EXPECT_TRUE(hint);

    // Slow motion: collapsed at first; steps titled by caption or action, indices stored in order.
    auto* group = bench.object<QWidget>("slowMotionSteps");
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->isVisibleTo(&pane));
    for (QToolButton* button : pane.findChildren<QToolButton*>()) {
        if (button->text() == "Slow motion")
            button->click();
    }
    EXPECT_TRUE(group->isVisibleTo(&pane));
    bench.shoot("pacing-slow-motion");
    EXPECT_TRUE(bench.named<QCheckBox>("3. type_text"));
    auto* amp = bench.named<QCheckBox>("2. Tap & go");
    ASSERT_TRUE(amp);
    EXPECT_EQ(amp->text(), "2. Tap && go");
    bench.named<QCheckBox>("5. Share it")->click();
    amp->click();
    EXPECT_EQ(bench.document().slowMoSteps, (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(bench.undoName(), "Slow Motion");
    bench.named<QCheckBox>("5. Share it")->click();
    amp->click();
    EXPECT_FALSE(bench.document().slowMoSteps);
}

// ---- Sound ----

const MusicTrack& firstTrack() {
    return MusicCatalog::tracks().front();
}

TEST(SoundInspector, WithoutMusicTheListChecksNoMusicAndChoicesKeepTheLevels) {
    InspectorBench bench;
    bench.show(InspectorTab::sound);
    bench.shoot("sound-no-music");
    EXPECT_FALSE(bench.named("Music volume"));
    EXPECT_FALSE(bench.named("Level"));
    auto* none = bench.named("No music");
    ASSERT_TRUE(none);
    QTest::mouseClick(none, Qt::LeftButton, {}, QPoint(none->width() / 2, 4));
    EXPECT_FALSE(bench.editor.undo->canUndo());

    auto* track = bench.object<QWidget>(QString::fromStdString("track-" + firstTrack().id));
    ASSERT_TRUE(track);
    QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(track->width() / 2, 4));
    ASSERT_TRUE(bench.document().music);
    EXPECT_EQ(bench.document().music->track, firstTrack().id);
    EXPECT_EQ(bench.undoName(), "Choose Music");
    ASSERT_TRUE(bench.named("Music volume"));
    bench.shoot("sound-track");

    // The user's file: its own row, checked; choosing a track again keeps its levels.
    bench.model().setMusicVolume(0.5);
    bench.model().edit("Choose Music File", std::nullopt,
                       [](RenderDocument& d) { useMusicFile(d, "/home/me/Songs/B & B.m4a"); });
    auto* file = bench.named("B & B.m4a");
    ASSERT_TRUE(file);
    bool fileLabel = false;
    for (QLabel* label : file->findChildren<QLabel*>())
        fileLabel = fileLabel || label->text() == "B & B.m4a";
    EXPECT_TRUE(fileLabel);
    bench.shoot("sound-file");
    track = bench.object<QWidget>(QString::fromStdString("track-" + firstTrack().id));
    QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(track->width() / 2, 4));
    EXPECT_FALSE(bench.named("B & B.m4a"));
    EXPECT_EQ(bench.document().music->volume, 0.5);
    EXPECT_EQ(bench.document().music->file, std::nullopt);
}

// What assistive technology reads and does with a music row, over the accessibility bus. The app
// answers on this thread's event loop while the reader asks.
Shell::Result atspiObject(const std::string& name, const std::vector<std::string>& command) {
    std::vector<std::string> arguments{std::string(CLIPMOOR_SOURCE_DIR) + "/tests/x11/atspi-object.py",
                                       std::to_string(::getpid()), name};
    arguments.insert(arguments.end(), command.begin(), command.end());
    auto reading = std::async(std::launch::async, [arguments] {
        return Shell::run("/usr/bin/python3", arguments, {.timeout = std::chrono::seconds(30)});
    });
    EXPECT_TRUE(
        QTest::qWaitFor([&reading] { return reading.wait_for(0s) == std::future_status::ready; }, 40000));
    return reading.get();
}

TEST(SoundInspector, AMusicRowIsAButtonWhoseNamedActionChoosesItsTrack) {
    // Qt decides once, when the application starts, whether it serves the accessibility bus.
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    testing::application();
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
        GTEST_SKIP() << "this process started without the accessibility bus (run the test on its own)";
    InspectorBench bench;
    bench.show(InspectorTab::sound);
    const std::string title = firstTrack().title;

    // The catalogue row: a button with the action, not selected yet.
    Shell::Result read = atspiObject(title, {"describe"});
    ASSERT_TRUE(read.succeeded()) << read.stderr;
    const auto described = [](const Shell::Result& result) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(result.stdout)).object();
    };
    EXPECT_EQ(described(read)["role"].toString(), "push button") << read.stdout;
    EXPECT_EQ(described(read)["actions"].toArray(), QJsonArray{"Use this track"}) << read.stdout;
    EXPECT_FALSE(described(read)["selected"].toBool());

    ASSERT_TRUE(atspiObject(title, {"action", "Use this track"}).succeeded());
    ASSERT_TRUE(QTest::qWaitFor([&bench] { return bench.document().music.has_value(); }, 5000));
    EXPECT_EQ(bench.document().music->track, firstTrack().id);
    EXPECT_EQ(bench.undoName(), "Choose Music");
    read = atspiObject(title, {"describe"});
    EXPECT_TRUE(described(read)["selected"].toBool()) << read.stdout;

    // "No music" takes the same action.
    ASSERT_TRUE(atspiObject("No music", {"action", "Use this track"}).succeeded());
    EXPECT_TRUE(QTest::qWaitFor([&bench] { return !bench.document().music.has_value(); }, 5000));
}

TEST(SoundInspector, LevelsStoreWholeMillisecondsAndTheirSwitches) {
    RenderDocument stored = RenderDocument::defaultFor("take-1");
    stored.music = MusicSettings{};
    stored.music->track = firstTrack().id;
    InspectorBench bench(fixtureTake(), stored);
    QWidget& pane = bench.show(InspectorTab::sound);
    bench.shoot("sound-levels");

    auto* fadeIn = bench.named<QDoubleSpinBox>("Fade in");
    ASSERT_TRUE(fadeIn);
    EXPECT_EQ(fadeIn->text(), "0.4 s");
    fadeIn->stepUp();
    EXPECT_EQ(bench.document().music->fadeInMs, 500);
    EXPECT_EQ(fadeIn->text(), "0.5 s");
    fadeIn->setValue(0.2);
    bench.pause(2s);
    fadeIn->stepUp();
    EXPECT_EQ(bench.document().music->fadeInMs, 300);
    fadeIn->setValue(9);
    EXPECT_EQ(bench.document().music->fadeInMs, 5000);

    EXPECT_FALSE(bench.named("Fade out"));
    bench.named<QCheckBox>("Automatic fade-out")->click();
    EXPECT_EQ(bench.document().music->fadeOutMs, 2000);
    auto* fadeOut = bench.named<QDoubleSpinBox>("Fade out");
    ASSERT_TRUE(fadeOut);
    EXPECT_EQ(fadeOut->text(), "2.0 s");
    bench.shoot("sound-fade-out");
    bench.named<QCheckBox>("Automatic fade-out")->click();
    EXPECT_EQ(bench.document().music->fadeOutMs, std::nullopt);
    EXPECT_FALSE(bench.named("Fade out"));

    auto* loop = bench.named<QCheckBox>("Loop when the video is longer");
    EXPECT_TRUE(loop->isChecked());
    loop->click();
    EXPECT_EQ(bench.document().music->loop, false);
    loop->click();
    EXPECT_EQ(bench.document().music->loop, true);

    auto* dip = bench.named<QComboBox>("Dip under audio");
    EXPECT_EQ(dip->currentText(), "-12 dB");
    dip->activated(dip->findText("Off"));
    EXPECT_EQ(bench.document().music->duckDb, 0);

    auto* volume = bench.named<QSlider>("Music volume");
    EXPECT_EQ(volume->value(), 100);
    volume->setValue(0);
    EXPECT_EQ(bench.document().music->volume, 0.05);
    EXPECT_EQ(bench.undoName(), "Music Volume");
    (void)pane;
}

TEST(SoundInspector, ClipRowsEditTheirOwnClipAndTheRealPanelAddsAtThePlayhead) {
    testing::TemporaryFolder folder("clipmoor-inspector");
    const std::filesystem::path voice = folder / "voice & notes.m4a";
    writeFileAtomically(voice, "not played here");
    RenderDocument stored = RenderDocument::defaultFor("take-1");
    AudioClip a;
    a.file = "/home/me/a.wav";
    a.startMs = 3500;
    AudioClip b;
    b.file = "/home/me/b.wav";
    b.step = 3;
    stored.audio = std::vector<AudioClip>{a, b, a};
    InspectorBench bench(fixtureTake(), stored);
    QWidget& pane = bench.show(InspectorTab::sound);
    bench.shoot("sound-clips");

    auto* second = bench.object<QWidget>("audio-1");
    auto* third = bench.object<QWidget>("audio-2");
    ASSERT_TRUE(second && third);
    bool startShown = false;
    for (QLabel* label : second->findChildren<QLabel*>())
        startShown = startShown || label->text() == "0:02.8";  // the time of step 3
    EXPECT_TRUE(startShown);

    // Dip off stores false, on again removes the value.
    auto* dip = second->findChild<QCheckBox*>();
    dip->click();
    EXPECT_EQ((*bench.document().audio)[1].duck, false);
    EXPECT_EQ(bench.undoName(), "Ducking");
    dip->click();
    EXPECT_EQ((*bench.document().audio)[1].duck, std::nullopt);

    // Volume runs merge per clip: two moves on the third are one step, the second's is another.
    third->findChild<QSlider*>()->setValue(60);
    bench.pause(300ms);
    third->findChild<QSlider*>()->setValue(40);
    second->findChild<QSlider*>()->setValue(70);
    EXPECT_EQ((*bench.document().audio)[2].volume, 0.4);
    EXPECT_EQ((*bench.document().audio)[1].volume, 0.7);
    EXPECT_EQ((*bench.document().audio)[0].volume, std::nullopt);
    EXPECT_EQ(bench.undoName(), "Audio Volume");
    EXPECT_EQ(bench.undoSteps(), 2 + 2);

    // The real file panel, with the playhead at 12.3 s of raw time.
    bench.model().seekToRawMs(12300);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->nameFilters().front().contains("*.m4a"));
        dialog->selectFile(QString::fromStdString(voice.string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    bench.named<QPushButton>(QString::fromUtf8("Add Audio File\u2026"))->click();
    ASSERT_EQ(bench.document().audio->size(), 4u);
    EXPECT_EQ((*bench.document().audio)[3].file, voice.string());
    EXPECT_EQ((*bench.document().audio)[3].startMs, 12300);
    EXPECT_EQ(bench.undoName(), "Add Audio");
    auto* added = bench.object<QWidget>("audio-3");
    ASSERT_TRUE(added);
    bool shown = false;
    for (QLabel* label : added->findChildren<QLabel*>())
        shown = shown || label->text() == "voice & notes.m4a";
    EXPECT_TRUE(shown);

    // A cancelled panel changes nothing.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    bench.named<QPushButton>(QString::fromUtf8("Use My Music\u2026"))->click();
    EXPECT_FALSE(bench.document().music);

    // A click on a row seeks to its clip; its trash removes it without seeking.
    second = bench.object<QWidget>("audio-1");  // the rows were made again for the new list
    QLabel* name = nullptr;
    for (QLabel* label : second->findChildren<QLabel*>())
        name = label->text() == "b.wav" ? label : name;
    ASSERT_TRUE(name);
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_NEAR(bench.model().rawPlayheadMs(), 2800, 1);
    bench.object<QWidget>("audio-0")->findChild<QToolButton*>()->click();
    EXPECT_EQ(bench.document().audio->size(), 3u);
    EXPECT_EQ(bench.undoName(), "Remove Audio");
    EXPECT_NEAR(bench.model().rawPlayheadMs(), 2800, 1);
    (void)pane;
}

TEST(SoundInspector, APreviewShowsItsStopStateAndLeavingTheTabStopsIt) {
    InspectorBench bench;
    testing::ManualQueue worker;
    auto player = std::make_shared<testing::FakePlayer>();
    const std::filesystem::path tone = testing::madeOnce(
        "inspector-tone.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac"});
    bench.services.makePreviewer = [&] {
        return std::make_unique<TrackPreviewer>(TrackPreviewer::Dependencies{
            bench.editor.main, worker, player, [&](const MusicTrack&) { return tone; }});
    };
    bench.show(InspectorTab::sound);
    const QString title = QString::fromStdString(firstTrack().title);
    auto* play = bench.named<QAbstractButton>("Preview " + title);
    ASSERT_TRUE(play);
    play->click();
    while (worker.runOne() || bench.editor.main.runOne()) {
    }
    EXPECT_EQ(player->status(), PlayerStatus::playing);
    EXPECT_EQ(play->accessibleName(), "Stop preview of " + title);
    bench.shoot("sound-preview");

    // Choosing the track does not stop its preview; leaving the tab does.
    auto* row = bench.object<QWidget>(QString::fromStdString("track-" + firstTrack().id));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 4));
    EXPECT_EQ(player->status(), PlayerStatus::playing);
    bench.show(InspectorTab::style);
    EXPECT_EQ(player->status(), PlayerStatus::paused);
    EXPECT_FALSE(player->hasItem());
}

// The sound tab with a 6 s tone as its one track, played through the real player and QAudioSink.
struct PreviewOnTheSink {
    InspectorBench bench;
    QtMainExecutor main;
    QtScheduler scheduler;
    EditorWorker worker;
    QtAudioOutput audio{scheduler};
    std::vector<MusicTrack> catalogue{toneTrack()};
    std::filesystem::path tone =
        testing::madeOnce("inspector-tone-6s.m4a",
                          {"-f", "lavfi", "-i", "sine=f=1000:r=48000:d=6", "-c:a", "aac", "-b:a", "128k"});

    PreviewOnTheSink() {
        bench.services.catalogue = &catalogue;
        bench.services.makePreviewer = [this] {
            return std::make_unique<TrackPreviewer>(TrackPreviewer::Dependencies{
                main, worker,
                std::make_shared<MediaPlayer>(MediaPlayer::Dependencies{main, scheduler, audio}),
                [this](const MusicTrack&) { return tone; }});
        };
        bench.show(InspectorTab::sound);
    }
    // The previewer goes with its tab, before the output it plays on.
    ~PreviewOnTheSink() { bench.show(InspectorTab::style); }

    static MusicTrack toneTrack() {
        MusicTrack track;
        track.id = "tone";
        track.title = "Tone";
        track.durationMs = 6000;
        return track;
    }
};

TEST(SoundInspector, APreviewIsHeardAtTheSinkAndFallsSilentOnStopAndOnLeavingTheTab) {
    const char* sink = std::getenv("CLIPMOOR_TEST_SINK");
    if (sink == nullptr)
        GTEST_SKIP() << "the session has no sound server (pulseaudio, pulseaudio-utils)";
    PreviewOnTheSink preview;
    ASSERT_TRUE(preview.audio.hasDevice());
    InspectorBench& bench = preview.bench;
    auto* button = bench.named<QAbstractButton>("Preview Tone");
    ASSERT_TRUE(button);

    testing::SinkRecording recording(sink);
    QTest::qWait(1500);  // parec has started by then: silence first
    const auto played = std::chrono::steady_clock::now();
    button->click();
    QTest::qWait(800);
    button->click();  // stop
    const auto stopped = std::chrono::steady_clock::now();
    QTest::qWait(600);
    const auto replayed = std::chrono::steady_clock::now();
    button->click();
    QTest::qWait(800);
    bench.show(InspectorTab::style);
    const auto left = std::chrono::steady_clock::now();
    recording.finish();
    ASSERT_GT(recording.size(), 48000u);

    constexpr double heard = 0.02;
    std::optional<std::chrono::steady_clock::time_point> firstTone;
    bool heardAgain = false;
    for (std::size_t block = 0; block + 480 <= recording.size(); block += 480) {
        const auto at = recording.at(block);
        const bool loud = recording.level(block) > heard;
        if (loud && !firstTone)
            firstTone = at;
        if ((at > stopped + 200ms && at < replayed - 50ms) || at > left + 200ms) {
            EXPECT_FALSE(loud) << "sound " << (at - played) / 1ms << " ms after the first click";
        }
        heardAgain = heardAgain || (loud && at > replayed);
    }
    ASSERT_TRUE(firstTone) << "no preview reached the sink";
    EXPECT_LE(*firstTone - played, 500ms);
    EXPECT_TRUE(heardAgain);
}

// Every symbol a tab shows (button icons and label pictures), in the order the tab made them.
std::vector<QImage> symbolsShown(QWidget& pane) {
    std::vector<QImage> shown;
    for (QWidget* widget : pane.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&pane))
            continue;
        QImage image;
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->icon().isNull())
            image = button->icon().pixmap(button->iconSize()).toImage();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            image = label->pixmap().toImage();
        if (!image.isNull())
            shown.push_back(image);
    }
    return shown;
}

// Light and dark switched with the tab open: the track list's speaker, preview and check symbols and
// a hidden caption's eye are drawn as in a tab built in that appearance.
TEST(InspectorAppearance, SymbolsFollowTheSwitchAsInATabBuiltSo) {
    InspectorBench bench;
    testing::ManualQueue worker;
    auto player = std::make_shared<testing::FakePlayer>();
    bench.services.makePreviewer = [&] {
        return std::make_unique<TrackPreviewer>(TrackPreviewer::Dependencies{
            bench.editor.main, worker, player, [](const MusicTrack&) { return std::filesystem::path(); }});
    };
    bench.show(InspectorTab::sound);
    auto* track = bench.object<QWidget>(QString::fromStdString("track-" + firstTrack().id));
    ASSERT_TRUE(track);
    QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(track->width() / 2, 4));
    ASSERT_TRUE(bench.document().music);
    bench.show(InspectorTab::captions);
    bench.object<QWidget>("caption-0")->findChild<QToolButton*>()->click();
    ASSERT_TRUE(bench.document().captions[0].hidden.value_or(false));

    for (const InspectorTab tab : {InspectorTab::sound, InspectorTab::captions}) {
        for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark},
                                       std::pair{Appearance::dark, Appearance::light}}) {
            applyAppearance(from);
            QWidget& open = bench.show(tab);
            testing::settle(open);
            applyAppearance(to);
            testing::settle(open);
            const std::vector<QImage> switched = symbolsShown(open);
            QWidget& built = bench.show(tab);
            testing::settle(built);
            const std::vector<QImage> fresh = symbolsShown(built);
            EXPECT_FALSE(fresh.empty());
            EXPECT_TRUE(switched == fresh) << "tab " << static_cast<int>(tab) << " switched to "
                                           << (to == Appearance::dark ? "dark" : "light");
        }
    }
    applyAppearance(Appearance::light);
}

// Qt's PulseAudio sink used to ask at each start for the buffer it got the time before, and the server
// gave less each time, until the stream fell silent around the fifth preview. Eight previews in a row,
// each started right after the last one stopped, catch that.
TEST(SoundInspector, PreviewsPlayedOneAfterAnotherAreEachHeardSoonAndStopSoon) {
    const char* sink = std::getenv("CLIPMOOR_TEST_SINK");
    if (sink == nullptr)
        GTEST_SKIP() << "the session has no sound server (pulseaudio, pulseaudio-utils)";
    PreviewOnTheSink preview;
    ASSERT_TRUE(preview.audio.hasDevice());
    auto* button = preview.bench.named<QAbstractButton>("Preview Tone");
    ASSERT_TRUE(button);
    testing::TemporaryFolder folder{"clipmoor-sink"};
    testing::SinkListener listener(sink, folder.path() / "monitor.raw");
    ASSERT_TRUE(listener.until(false, 5s)) << "parec records nothing";

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("preview " + std::to_string(round + 1));
        const auto played = std::chrono::steady_clock::now();
        button->click();
        const auto heard = listener.until(true, 3s);
        ASSERT_TRUE(heard) << "not heard";
        EXPECT_LE(*heard - played, 500ms);
        const auto stopped = std::chrono::steady_clock::now();
        button->click();
        const auto silent = listener.until(false, 3s);
        ASSERT_TRUE(silent) << "never silent";
        EXPECT_LE(*silent - stopped, 200ms);
    }
}

}  // namespace
}  // namespace clipmoor
