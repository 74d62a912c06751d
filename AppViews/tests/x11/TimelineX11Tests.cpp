// The timeline on the test desktop, over an editor model of a fixture take: the pointer reaches
// each lane through the window (past the playhead drawn over them), and each lane turns clicks and
// drags into the model's seeks, selection and edits.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>

#include "AppViews/main/Appearance.h"
#include "AppViews/timeline/TimelineGeometry.h"
#include "AppViews/timeline/TimelineLanes.h"
#include "AppViews/timeline/TimelinePanel.h"
#include "AppViewsTestSupport.h"
#include "EditorFakes.h"
#include "TextPixels.h"

namespace clipmoor {
namespace {

enum Row { ruler, clip, zoom, speed, captions, sound };

// A 20 s take with captions at 1, 4 and 12 s (the second hidden; the step at 8 s has none), two zooms (the
// second off), a manual 2× segment, music from the user's file and a clip; the plan keeps 0–3 s and 6–20 s,
// the second stretch played at 1.4×.
struct TimelineBench : testing::EditorBench {
    int soundOpened = 0;
    std::unique_ptr<TimelinePanel> panel;

    explicit TimelineBench(bool load = true) {
        testing::application();
        applyAppearance(Appearance::light);
        TakeLog log = testing::takeLog("take-1", 20000, {1000, 4000, 8000, 12000});
        log.steps[1].caption = "Tap <b>Save</b> & wait";
        log.steps[3].caption = "Done";
        RenderDocument document = RenderDocument::defaultFor("take-1");
        ZoomBlock near;
        near.startMs = 2000;
        near.endMs = 5000;
        near.scale = 1.8;
        near.step = 1;
        ZoomBlock off = near;
        off.startMs = 13000;
        off.endMs = 16000;
        off.step = 4;
        off.enabled = false;
        document.zooms = std::vector{near, off};
        document.speed = std::vector{SpeedSegment{9000, 11000, 2}};
        document.captions = {{2, std::nullopt, true, std::nullopt}};
        MusicSettings music;
        music.file = "/home/me/Music/theme.m4a";
        music.volume = 0.5;
        music.volumeRanges = std::vector{VolumeRange{14000, 17000, 0.2}};
        document.music = music;
        AudioClip click;
        click.file = "/home/me/clips/click.wav";
        click.startMs = 6000;
        document.audio = std::vector{click};
        media.addTake(log, document);
        media.segments = std::vector<EditTimeline::Segment>{{0, 3000, 0, 3000}, {6000, 20000, 3000, 13000}};
        if (load)
            openLoaded();
        else
            open();
        panel = std::make_unique<TimelinePanel>(*model, TimelinePanel::Callbacks{[this] { ++soundOpened; }});
        panel->resize(900, 260);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    TimelineLane& lane(Row row) const { return *panel->lanes().at(row); }
    // The window point over a time on a lane, halfway down.
    QPoint at(Row row, double ms) const {
        TimelineLane& l = lane(row);
        return l.mapTo(panel.get(), QPoint(static_cast<int>(std::lround(l.xAt(ms))), l.height() / 2));
    }
    QWindow* window() const { return panel->windowHandle(); }
    void click(QPoint point) { QTest::mouseClick(window(), Qt::LeftButton, {}, point); }
    // Press, move through the points, release at the last.
    void drag(QPoint from, const std::vector<QPoint>& through) {
        QTest::mousePress(window(), Qt::LeftButton, {}, from);
        for (const QPoint& point : through)
            QTest::mouseMove(window(), point);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, through.empty() ? from : through.back());
    }
    QString value(Row row) const {
        return QAccessible::queryAccessibleInterface(&lane(row))->text(QAccessible::Value);
    }
};

void shoot(QWidget& widget, const std::string& name) {
    testing::screenshot(widget, "editor/" + name);
}

// Whether a block's trailing padding (its last 6 points) holds no ink across its middle rows: each
// row there has the colour of the same row in the block's leading padding. A text cut at the block's
// end runs into it.
bool trailingPaddingClear(const QImage& lane, const QRectF& block) {
    const int middle = static_cast<int>(block.center().y());
    const int left = static_cast<int>(std::ceil(block.left())) + 2;
    for (int y = middle - 4; y <= middle + 4; ++y)
        for (int x = static_cast<int>(block.right()) - 5; x <= static_cast<int>(block.right()) - 2; ++x)
            if (!testing::sameColour(lane.pixel(x, y), lane.pixel(left, y)))
                return false;
    return true;
}

// The columns of the ruler's last `span` points that hold ink in its label band (above the ticks):
// pixels unlike the same column just above the ticks.
int labelColumnsAtTheEnd(TimelineLane& ruler, int span) {
    const QImage image = ruler.grab().toImage();
    int columns = 0;
    for (int x = image.width() - span; x < image.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < 11 && !ink; ++y)
            ink = !testing::sameColour(image.pixel(x, y), image.pixel(x, 12));
        columns += ink ? 1 : 0;
    }
    return columns;
}

// Whether the block's text ends in an ellipsis.
bool endsInEllipsis(const QImage& lane, const QRectF& block, const QFont& font) {
    const QFontMetricsF metrics(font);
    const int baseline =
        static_cast<int>(std::lround(block.center().y() + (metrics.ascent() - metrics.descent()) / 2));
    return testing::endsInEllipsis(lane, static_cast<int>(std::ceil(block.left())) + 2,
                                   static_cast<int>(block.right()), baseline);
}

// Fault: text on the timeline cut mid-letter or short of its words without an ellipsis, or the
// ruler's last label drawn past the lane's end.
void expectTextInsideItsBlocks(TimelineBench& bench) {
    testing::settle(*bench.panel);
    EXPECT_GE(labelColumnsAtTheEnd(bench.lane(ruler), 30), 8) << "the last tick's label shows whole";
    TimelineLane& captionLane = bench.lane(captions);
    const QImage lane = captionLane.grab().toImage();
    QFont font = captionLane.font();
    font.setPointSizeF(10.5);
    font.setWeight(QFont::Medium);
    std::vector<const TakeStep*> steps;
    std::vector<double> times;
    for (const TakeStep& step : bench.model->take()->log.steps)
        if (step.caption) {
            steps.push_back(&step);
            times.push_back(step.tMs);
        }
    const auto spans = timeline::captionSpans(times, bench.model->rawDurationMs(), captionLane.totalMs(),
                                              captionLane.laneWidth());
    int elided = 0;
    for (std::size_t n = 0; n < spans.size(); ++n) {
        SCOPED_TRACE(*steps[n]->caption);
        const QRectF block(spans[n].x, (lane.height() - 24) / 2.0, spans[n].width, 24);
        EXPECT_TRUE(trailingPaddingClear(lane, block));
        const double room = spans[n].width - 12 - (bench.model->isCaptionHidden(*steps[n]) ? 14 : 0);
        if (QFontMetricsF(font).horizontalAdvance(QString::fromStdString(*steps[n]->caption)) > room) {
            ++elided;
            EXPECT_TRUE(endsInEllipsis(lane, block, font)) << "a caption that does not fit";
        }
    }
    EXPECT_GE(elided, 1) << "the test shows a caption too long for its block";
    TimelineLane& soundLane = bench.lane(sound);
    const auto [from, to] = bench.model->trimRange();
    const double x = soundLane.xAt(from);
    EXPECT_TRUE(trailingPaddingClear(soundLane.grab().toImage(),
                                     QRectF(x, (soundLane.height() - 24) / 2.0, soundLane.xAt(to) - x, 24)))
        << "the music's name";
}

TEST(TimelinePanel, DrawsTheTakeAndMatchesItsGolden) {
    TimelineBench bench;
    bench.model->seekToRawMs(7000);
    QApplication::processEvents();
    shoot(*bench.panel, "timeline-take");
    EXPECT_TRUE(testing::matchesGolden(*bench.panel, "timeline"));
    applyAppearance(Appearance::dark);
    QApplication::processEvents();
    shoot(*bench.panel, "timeline-take-dark");
    applyAppearance(Appearance::light);

    // Each lane reads as one element with its value.
    EXPECT_EQ(bench.value(clip), "Keeps 0:00.0 to 0:20.0");
    EXPECT_EQ(bench.value(zoom), "1 of 2 zooms on");
    EXPECT_EQ(bench.value(speed), "1 manual speed segments");
    EXPECT_EQ(bench.value(captions), "3 captions");
    EXPECT_EQ(bench.value(sound), "Your music");
    // The playhead's line lies over the raw playhead on every lane.
    EXPECT_NEAR(bench.panel->playhead().position() - timeline::labelColumnWidth,
                bench.lane(clip).xAt(bench.model->rawPlayheadMs()), 0.01);
}

// Playing moves the playhead tick by tick and repaints only the strips it leaves and reaches: what the
// screen then shows is what a whole repaint draws.
TEST(TimelinePanel, APlayheadRunningOverTheLanesLeavesWhatAWholeRepaintDraws) {
    TimelineBench bench;
    QScreen& screen = *bench.panel->screen();
    const auto shown = [&] {
        QApplication::processEvents();
        QTest::qWait(50);
        return screen.grabWindow(bench.panel->winId()).toImage();
    };
    shown();
    for (double ms = 0; ms <= 13000; ms += 1000.0 / 3)
        bench.model->seekToMs(ms);
    // Ticks land between every other pair of painted frames too.
    for (double ms = 0; ms <= 13000; ms += 1000.0 / 3) {
        bench.model->seekToMs(ms);
        QApplication::processEvents();
    }
    bench.model->seekToMs(4321);
    const QImage ticked = shown();
    bench.panel->repaint();
    const QImage whole = shown();
    ASSERT_FALSE(whole.isNull());
    EXPECT_GE(testing::psnr(ticked, whole), 50);
}

TEST(TimelinePanel, WithoutAPlanTakesNoInputAndHidesThePlayhead) {
    TimelineBench bench(false);
    EXPECT_FALSE(bench.panel->isEnabled());
    EXPECT_FALSE(bench.panel->playhead().isVisible());
    bench.click(bench.at(sound, 5000));
    EXPECT_EQ(bench.soundOpened, 0);
    EXPECT_EQ(bench.value(captions), "0 captions");
    shoot(*bench.panel, "timeline-loading");

    bench.model->load();
    bench.settle();
    EXPECT_TRUE(bench.panel->isEnabled());
    EXPECT_TRUE(bench.panel->playhead().isVisible());
}

TEST(TimelineRuler, APressSeeksToTheRawTimeAndATrimmedPartGoesToTheNextKeptTime) {
    TimelineBench bench;
    bench.click(bench.at(ruler, 2000));
    EXPECT_NEAR(bench.model->playheadMs(), 2000, 30);
    // 4.5 s lies in the cut between 3 s and 6 s: the next kept output time is 3 s.
    bench.click(bench.at(ruler, 4500));
    EXPECT_DOUBLE_EQ(bench.model->playheadMs(), 3000);
    // Dragging seeks all the way; past the lane's end, to the end.
    bench.drag(bench.at(ruler, 1000), {bench.at(ruler, 8000), bench.at(ruler, 25000) + QPoint(10, 0)});
    EXPECT_DOUBLE_EQ(bench.model->playheadMs(), 13000);
    EXPECT_EQ(bench.value(ruler), "0:20.0");

    // Stepping pauses first and moves the output playhead a second, clamped by the model.
    bench.player->play();
    auto* actions = QAccessible::queryAccessibleInterface(&bench.lane(ruler))->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(bench.player->status(), PlayerStatus::paused);
    EXPECT_DOUBLE_EQ(bench.model->playheadMs(), 12000);
    bench.model->seekToMs(0);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(bench.model->playheadMs(), 0);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(bench.model->playheadMs(), 1000);
}

TEST(TimelineClipLane, OneHandleDragIsOneTrimStep) {
    TimelineBench bench;
    ClipLane& lane = static_cast<ClipLane&>(bench.lane(clip));
    const QPoint endHandle = lane.mapTo(bench.panel.get(), QPoint(lane.width() - 4, lane.height() / 2));
    std::vector<QPoint> path;
    for (int step = 1; step <= 8; ++step)
        path.push_back(endHandle - QPoint(step * 25, 0));
    bench.drag(endHandle, path);
    ASSERT_TRUE(bench.model->document().trim);
    // The trim end follows the pointer (the grip sits 4 points inside the end).
    EXPECT_NEAR(bench.model->document().trim->endMs, lane.timeAt(lane.width() - 4 - 200), 1);
    EXPECT_EQ(bench.model->document().trim->startMs, 0);
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Trim");
    bench.undo->undo();
    EXPECT_FALSE(bench.model->document().trim);
    EXPECT_FALSE(bench.undo->canUndo());
    shoot(*bench.panel, "timeline-untrimmed");

    // The start handle stops a second before the end.
    const QPoint startHandle = lane.mapTo(bench.panel.get(), QPoint(4, lane.height() / 2));
    bench.drag(startHandle, {startHandle + QPoint(40, 0), bench.at(clip, 30000)});
    ASSERT_TRUE(bench.model->document().trim);
    EXPECT_EQ(bench.model->document().trim->startMs, 19000);
    // Narrower, the first caption and the music's name no longer fit their blocks.
    bench.panel->resize(640, 260);
    shoot(*bench.panel, "timeline-trimmed");
    expectTextInsideItsBlocks(bench);
    applyAppearance(Appearance::dark);
    shoot(*bench.panel, "timeline-trimmed-dark");
    expectTextInsideItsBlocks(bench);
    applyAppearance(Appearance::light);
}

TEST(TimelineClipLane, UnderTenPointsAHandleOnlySeeks) {
    TimelineBench bench;
    ClipLane& lane = static_cast<ClipLane&>(bench.lane(clip));
    const QPoint startHandle = lane.mapTo(bench.panel.get(), QPoint(4, lane.height() / 2));
    bench.drag(startHandle, {startHandle + QPoint(5, 0), startHandle + QPoint(9, 0)});
    EXPECT_FALSE(bench.model->document().trim);
    EXPECT_FALSE(bench.undo->canUndo());
    EXPECT_NEAR(bench.model->rawPlayheadMs(), lane.timeAt(4), 1);
    // A click elsewhere on the lane seeks there.
    bench.click(bench.at(clip, 10000));
    EXPECT_NEAR(bench.model->rawPlayheadMs(), 10000, 30);
}

TEST(TimelineSpeedLane, ADragEitherWayAddsTheSameSelectedSegment) {
    std::optional<SpeedSegment> made[2];
    for (int way = 0; way < 2; ++way) {
        TimelineBench bench;
        const QPoint a = bench.at(speed, 2000);
        const QPoint b = bench.at(speed, 6000);
        bench.drag(way == 0 ? a : b, {way == 0 ? b : a});
        const auto& segments = bench.model->document().speed;
        ASSERT_TRUE(segments);
        ASSERT_EQ(segments->size(), 2u);
        // The earlier segment stays beside the new one.
        for (const SpeedSegment& segment : *segments)
            if (segment.fromMs < 9000)
                made[way] = segment;
        ASSERT_TRUE(made[way]);
        EXPECT_EQ(made[way]->rate, 2);
        EXPECT_EQ(bench.model->selection(), TimelineSelection::speed(made[way]->id()));
        EXPECT_EQ(bench.undo->undoActionName(), "Add Speed Segment");
        if (way == 0)
            shoot(*bench.panel, "timeline-speed-drawn");
    }
    EXPECT_EQ(made[0], made[1]);
}

TEST(TimelineSpeedLane, ShortDragsAddNothingAndAClickSelectsWithoutSeeking) {
    TimelineBench bench;
    bench.model->setSelection(TimelineSelection::zoom("2000-1"));
    const QPoint from = bench.at(speed, 14000);
    // 3 points: no drag at all; then 6 points, about 150 ms: the model refuses it.
    bench.drag(from, {from + QPoint(3, 0)});
    bench.drag(from, {from + QPoint(6, 0)});
    EXPECT_EQ(bench.model->document().speed->size(), 1u);
    EXPECT_EQ(bench.model->selection(), TimelineSelection::zoom("2000-1"));
    EXPECT_FALSE(bench.undo->canUndo());

    const double before = bench.model->playheadMs();
    bench.click(bench.at(speed, 10000));
    EXPECT_EQ(bench.model->selection(), TimelineSelection::speed("9000-11000"));
    EXPECT_EQ(bench.model->playheadMs(), before);
}

TEST(TimelineClicks, BlocksSelectAndSeekAndTheZoomLaneClears) {
    TimelineBench bench;
    struct Case {
        Row row;
        double ms;
        std::optional<TimelineSelection> selected;
        double rawPlayhead;  // where the model seeks
    };
    const Case cases[] = {
        {zoom, 4000, TimelineSelection::zoom("2000-1"), 2000},
        {captions, 6000, TimelineSelection::caption(2), 6000},  // 4 s is cut: next kept is 6 s
        {captions, 14000, TimelineSelection::caption(4), 12000},
        {zoom, 15000, TimelineSelection::zoom("13000-4"), 13000},  // a zoom switched off is still picked
        {zoom, 10000, std::nullopt, 10000},                        // the background clears
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " at " + std::to_string(c.ms));
        bench.click(bench.at(c.row, c.ms));
        EXPECT_EQ(bench.model->selection(), c.selected);
        EXPECT_NEAR(bench.model->rawPlayheadMs(), c.rawPlayhead, 1);
        if (c.row == captions && c.ms == 6000)
            shoot(*bench.panel, "timeline-caption-selected");
    }
}

TEST(TimelineHelp, EachItemExplainsItselfInPlainText) {
    TimelineBench bench;
    struct Case {
        Row row;
        double ms;
        QString text;
    };
    const Case cases[] = {
        {captions, 6000, QStringLiteral("Tap <b>Save</b> & wait")},  // the agent's text, never markup
        {zoom, 3000, QStringLiteral("Zoom 0:02.0\u20130:05.0")},
        {zoom, 14000, QStringLiteral("Zoom 0:13.0\u20130:16.0 (off)")},
        {speed, 10000, QStringLiteral("2\u00d7 from 0:09.0 to 0:11.0")},
        {speed, 15000, QStringLiteral("Drag across the lane to speed up or slow down that part")},
        {sound, 6000, QStringLiteral("click.wav")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TimelineLane& lane = bench.lane(c.row);
        const QPoint at(static_cast<int>(lane.xAt(c.ms)) + 2, lane.height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, lane.mapToGlobal(at));
        QApplication::sendEvent(&lane, &help);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible(); }, 2000));
        EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(c.text));
        QToolTip::hideText();
    }
    const auto helpText = [&](Row row, QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, bench.lane(row).mapToGlobal(at));
        QApplication::sendEvent(&bench.lane(row), &help);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    };
    const int middle = bench.lane(clip).height() / 2;
    EXPECT_EQ(helpText(clip, QPoint(bench.lane(clip).width() - 3, middle)),
              Qt::convertFromPlainText(QStringLiteral("Drag to trim the end")));
    // A rate reads with the user's decimal separator.
    bench.model->setSpeed("9000-11000", 1.5);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = helpText(speed, QPoint(static_cast<int>(bench.lane(speed).xAt(10000)), middle));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(german, Qt::convertFromPlainText(QStringLiteral("1,5\u00d7 from 0:09.0 to 0:11.0")));
}

TEST(TimelineMusicLane, AClickSeeksThereAndOpensTheSoundSettings) {
    TimelineBench bench;
    bench.click(bench.at(sound, 6000));  // on the clip's marker: still the clicked time
    EXPECT_EQ(bench.soundOpened, 1);
    EXPECT_NEAR(bench.model->rawPlayheadMs(), 6000, 30);

    // Pressed through accessibility, it opens without moving the playhead.
    auto* actions = QAccessible::queryAccessibleInterface(&bench.lane(sound))->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bench.soundOpened, 2);
    EXPECT_NEAR(bench.model->rawPlayheadMs(), 6000, 30);

    bench.model->edit("Music", std::nullopt, [](RenderDocument& d) { d.music.reset(); });
    EXPECT_EQ(bench.value(sound), "No music");
}

}  // namespace
}  // namespace clipmoor
