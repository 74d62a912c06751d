/*
 * Checks how a sheet of stills is planned and drawn. Moments are chosen in output milliseconds, a
 * grid is sized from the frame count and aspect, a tile gathers the facts that hold at one moment,
 * and draw puts frames, labels and header on one bitmap. The planning tests compare tables of
 * worked values, while the sheet tests sample pixels at positions built from the grid's cell size
 * and fixed measures: 12 pixels between cells, 46 above the first row, 24 for a label. A layout
 * change therefore has to be carried into both the grid table and the pixel sums.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/StillText.h"
#include "ExportKit/stills/Storyboard.h"
#include "StillFixtures.h"

namespace clipmoor {
namespace {

using namespace stilltest;

TEST(StoryboardTimes, EvenSlicesAndAskedTimes) {
    struct Case {
        const char* name;
        int fps;
        std::optional<int> frames;
        std::optional<std::vector<double>> at;
        double durationMs;
        std::vector<double> expected;
    };
    // The last frame of a 30 fps cut starts one frame length before the end: 10000 - 33.33 =
    // 9966.67 ms. An asked time of 10.0 s is lowered to this.
    const double last10s = 10000 - 1000.0 / 30;
    std::vector<double> twelve;
    // A moment is the middle of its slice, not the start: twelve slices of 10 s are 833.33 ms
    // wide, so the first moment is 416.67 and the last 9583.33.
    for (int i = 0; i < 12; ++i)
        twelve.push_back((i + 0.5) * 10000 / 12);
    // The upper limit is the duration less one frame. At 1 fps, 9.5 s drops to 10000 - 1000 =
    // 9000; a 20 ms cut at 30 fps would give 20 - 33.33, below zero, so the result stops at 0. The
    // third row also passes 3 frames, a count that is refused when no times are given.
    const std::vector<Case> cases = {
        {"twelve by default", 30, std::nullopt, std::nullopt, 10000, twelve},
        {"four in a second", 30, 4, std::nullopt, 1000, {125, 375, 625, 875}},
        {"asked order and duplicates kept",
         30,
         3,
         std::vector<double>{3.0, 1.0, 3.0},
         10000,
         {3000, 1000, 3000}},
        {"the end lowered to the last frame", 30, std::nullopt, std::vector<double>{10.0}, 10000, {last10s}},
        {"negative zero passes", 30, std::nullopt, std::vector<double>{-0.0}, 10000, {0}},
        {"an empty list falls back to frames", 30, 4, std::vector<double>{}, 1000, {125, 375, 625, 875}},
        {"a one-fps cut keeps a second clear", 1, 4, std::vector<double>{9.5}, 10000, {9000}},
        {"a cut shorter than a frame", 30, 4, std::vector<double>{0.01}, 20, {0}},
    };
    for (const Case& c : cases) {
        const std::vector<double> got = Storyboard::times(c.fps, c.frames, c.at, c.durationMs);
        // Stops the test on a wrong count, because the loop below reads both lists at the same
        // index.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.name << " #" << i;
    }
}

TEST(StoryboardTimes, RefusalsComeBeforeAnythingIsGrabbed) {
    const std::vector<double> twentyFive(25, 1.0);
    // The bounds follow from the 10000 ms duration passed below. The "%s" is a marker for the text
    // replacement in outsideWith, not a printf format.
    const std::string outside =
        "bad_request: at_s %s is outside the cut (0-10.0 s, output seconds of the finished video).";
    struct Case {
        std::optional<int> frames;
        std::optional<std::vector<double>> at;
        std::string expected;
    };
    const auto outsideWith = [&](const std::string& value) {
        std::string text = outside;
        return text.replace(text.find("%s"), 2, value);
    };
    // Times are judged in the order asked: 10.002 is reported although -1.0 is wrong too. The
    // message keeps two decimals, so the refused value reads 10.00, like the permitted end. NaN
    // needs its own row because it compares false with both bounds, so a plain "below 0 or above
    // the end" test would let it through.
    const std::vector<Case> cases = {
        {3, std::nullopt, "bad_request: frames must be 4-24."},
        {25, std::nullopt, "bad_request: frames must be 4-24."},
        {12, twentyFive, "bad_request: at_s takes at most 24 times."},
        {std::nullopt, std::vector<double>{1.0, 10.002, -1.0}, outsideWith("10.00")},
        {std::nullopt, std::vector<double>{-0.5}, outsideWith("-0.50")},
        {std::nullopt, std::vector<double>{std::nan("")}, outsideWith("nan")},
        {std::nullopt, std::vector<double>{INFINITY}, outsideWith("inf")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { Storyboard::times(30, c.frames, c.at, 10000); }), c.expected);
    // frames is not looked at when times are asked for.
    EXPECT_EQ(Storyboard::times(30, 99, std::vector<double>{1.0}, 10000), std::vector<double>{1000});
}

TEST(StoryboardGrid, ColumnsCellsAndSheetSize) {
    struct Case {
        int count;
        double aspect;
        Storyboard::Grid expected;
    };
    // The constructor arguments are placeholders. The four fields are then overwritten, so the
    // expected grid does not depend on the sizing under test.
    const auto grid = [](int columns, int rows, double tW, double tH, double sW, double sH) {
        Storyboard::Grid g(1, 1, 1);
        g.columns = columns;
        g.rows = rows;
        g.tile = Size{tW, tH};
        g.size = Size{sW, sH};
        return g;
    };
    // First row: the width is 4 × 377 + 5 × 12 = 1568 and the height 46 + 3 × (212 + 24 + 12) =
    // 790. With 24 portrait frames the height decides: cells of 247 by 439 would need 46 + 4 × 475
    // = 1946, so they shrink to 193 by 344 and the sheet is only 1242 wide.
    const std::vector<Case> cases = {
        {12, 1920.0 / 1080, grid(4, 3, 377, 212, 1568, 790)},
        {12, 0.5625, grid(6, 2, 247, 439, 1566, 996)},
        {24, 0.5625, grid(6, 4, 193, 344, 1242, 1566)},
        {24, 1920.0 / 1080, grid(4, 6, 377, 212, 1568, 1534)},
        {1, 0.5625, grid(1, 1, 835, 1486, 859, 1568)},
        {5, 1.0, grid(4, 2, 377, 377, 1568, 872)},
    };
    for (const Case& c : cases) {
        const Storyboard::Grid got(c.count, Storyboard::width, c.aspect);
        EXPECT_EQ(got, c.expected) << c.count << " at " << c.aspect << ": " << got.columns << "x" << got.rows
                                   << " cells " << got.tile.width << "x" << got.tile.height << " sheet "
                                   << got.size.width << "x" << got.size.height;
        // The one constant bounds both sides. It is the height that matters for a single portrait
        // frame, whose sheet is 1568 high but 859 wide.
        EXPECT_LE(got.size.width, Storyboard::width);
        EXPECT_LE(got.size.height, Storyboard::width);
    }
}

// Raw 0-4 s plays at normal speed, 4-6 s at half speed, 6-12 s three times as fast, 12-13.04 s at 1.04.
RenderPlan planWithFacts() {
    RenderPlan plan;
    plan.timeline.zones = {{0, 4000, 1, RateZone::Reason::action},
                           {4000, 6000, 0.5, RateZone::Reason::slowMo},
                           {6000, 12000, 3, RateZone::Reason::idle},
                           {12000, 13040, 1.04, RateZone::Reason::manual}};
    // Raw times in the tile test cannot be worked out from the zones alone. Dividing each zone by
    // its rate would put output 6000 at raw 5000, but the expected value there is 4.9 s.
    plan.timeline.segments = EditTimeline::segmentsFor(plan.timeline.zones);
    // The cues overlap from 2000 to 3000, so a moment at 2500 reports both texts. Their times are
    // on the output clock: at output 6000 the raw time is 4.9 s, yet the cue that ends at 5000 is
    // gone.
    CaptionCue open;
    open.startMs = 0;
    open.endMs = 3000;
    open.text = "Open the app";
    CaptionCue save = open;
    save.startMs = 2000;
    save.endMs = 5000;
    save.text = "Tap Save";
    plan.cues = {open, save};
    // Both zooms cover the same span and the disabled one comes first, so a lookup that ignored
    // `enabled` could report 3 instead of 1.8.
    ZoomBlock off;
    off.startMs = 1000;
    off.endMs = 3000;
    off.scale = 3;
    off.enabled = false;
    ZoomBlock on = off;
    on.scale = 1.8;
    on.enabled = true;
    plan.zooms = {off, on};
    CardShow title;
    title.startMs = 400;
    title.endMs = 1000;
    title.isTitle = true;
    CardShow end;
    // Card times are output times as well: at output 10800 the raw time is only 12.3 s, past this
    // end, and the card still shows.
    end.startMs = 10500;
    end.endMs = 11000;
    plan.cards = {title, end};
    return plan;
}

TakeLog logWithSteps() {
    TakeLog log;
    // Indexes start at 0 but labels and JSON count from 1, so the entry at 2000 is "step 2".
    // Before 500 no step has begun and the field is left out.
    for (const auto& [index, t] : std::vector<std::pair<int, double>>{{0, 500}, {1, 2000}, {2, 3500}}) {
        TakeStep step;
        step.index = index;
        step.tMs = t;
        log.steps.push_back(step);
    }
    return log;
}

TEST(StoryboardTile, FactsLabelAndJSONAtEachMoment) {
    const RenderPlan plan = planWithFacts();
    const TakeLog log = logWithSteps();
    struct Case {
        double outMs;
        std::string label;
        std::string json;
    };
    // A card takes the step's place in the label, while the JSON keeps both. Captions and raw time
    // appear only in the JSON. The 1.04 rate is near enough to normal to go unreported, as the
    // rows at 11500 and 10800 show.
    const std::vector<Case> cases = {
        {300, "0:00.3", R"({"caption":"Open the app","out_s":0.3,"raw_s":0.3})"},
        // 200 ms before the title card's end it is more than half in (0.57); 150 ms before, not (0.43).
        {800, "0:00.8 · title card",
         R"({"caption":"Open the app","card":"title card","out_s":0.8,"raw_s":0.8,"step":1})"},
        {850, "0:00.9 · step 1", R"({"caption":"Open the app","out_s":0.9,"raw_s":0.9,"step":1})"},
        {2500, "0:02.5 · step 2 · zoom ×1.8",
         R"({"caption":"Open the app / Tap Save","out_s":2.5,"raw_s":2.5,"step":2,"zoom":1.8})"},
        {6000, "0:06.0 · step 3 · 0.5× slow", R"({"out_s":6,"raw_s":4.9,"speed":0.5,"step":3})"},
        {9000, "0:09.0 · step 3 · 3× speed", R"({"out_s":9,"raw_s":7.9,"speed":3,"step":3})"},
        {11500, "0:11.5 · step 3", R"({"out_s":11.5,"raw_s":13,"step":3})"},
        {10800, "0:10.8 · end card", R"({"card":"end card","out_s":10.8,"raw_s":12.3,"step":3})"},
    };
    for (const Case& c : cases) {
        const Storyboard::Tile tile(plan, log, c.outMs);
        EXPECT_EQ(tile.label(), c.label) << c.outMs;
        EXPECT_EQ(tile.json().encode(), c.json) << c.outMs;
    }
}

TEST(StoryboardTile, RoundingAndLabelParts) {
    // Rounding to tenths comes before the minutes are split off: 59.96 s becomes 60.0 and so
    // 1:00.0, not 0:60.0. Minutes run on past 59, as there is no hours part.
    EXPECT_EQ(Storyboard::timeLabel(83460), "1:23.5");
    EXPECT_EQ(Storyboard::timeLabel(59960), "1:00.0");
    EXPECT_EQ(Storyboard::timeLabel(0), "0:00.0");
    EXPECT_EQ(Storyboard::timeLabel(3600049), "60:00.0");

    Storyboard::Tile tile;
    tile.outMs = 4150;  // halves round away from zero
    tile.rawMs = 12345;
    tile.step = 3;
    // The label keeps one decimal of the zoom and the JSON two, so the same value reads 1.8 in one
    // and 1.85 in the other.
    tile.zoom = 1.845;
    tile.speed = 2;
    EXPECT_EQ(tile.label(), "0:04.2 · step 3 · zoom ×1.8 · 2× speed");
    EXPECT_EQ(tile.json().encode(), R"({"out_s":4.2,"raw_s":12.3,"speed":2,"step":3,"zoom":1.85})");
    tile.speed = 0.25;
    tile.card = "end card";
    EXPECT_EQ(tile.label(), "0:04.2 · end card · zoom ×1.8 · 0.25× slow");
}

TEST(StoryboardSheet, FramesFillTheirCellsAndEmptyCellsStayBackground) {
    const Colour background{22, 23, 26};
    const std::vector<Colour> colours = {
        {200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}, {40, 200, 200}};
    // A 300 by 150 frame fits a 377-pixel square at 377 by 188.5. The bands above and below are
    // then 94.25 pixels, a quarter of the cell, which is why the probes sit 3 pixels either side
    // of t / 4.
    std::vector<Bitmap> frames;
    for (const Colour& c : colours)
        frames.push_back(solid(300, 150, c));  // wider than the square cells: bands above and below
    std::vector<Storyboard::Tile> tiles(4);    // the fifth frame has no label
    const Bitmap sheet = Storyboard::draw(frames, tiles, "Checkout · 5 frames", 1.0);
    const Storyboard::Grid grid(5, Storyboard::width, 1.0);
    ASSERT_EQ(sheet.width(), grid.size.width);
    ASSERT_EQ(sheet.height(), grid.size.height);
    const double t = grid.tile.width;  // 377, square
    // Five frames make a 4 by 2 grid, so cells 5 to 7 are empty. The row step of t + 36 is the
    // cell, its 24-pixel label strip and a 12-pixel gap.
    for (int i = 0; i < 8; ++i) {
        const double x = 12 + (i % 4) * (t + 12);
        const double top = 46 + (i / 4) * (t + 36);
        const Colour want = i < 5 ? colours[i] : background;
        EXPECT_TRUE(near(at(sheet, x + t / 2, top + t / 2), want)) << i;
        // The picture is half as high as the cell, centred: the quarter above it is background.
        EXPECT_TRUE(near(at(sheet, x + t / 2, top + t / 4 - 3), background)) << i;
        EXPECT_TRUE(near(at(sheet, x + 2, top + t / 4 + 3), want)) << i;
        EXPECT_TRUE(near(at(sheet, x + t - 3, top + t / 4 + 3), want)) << i;
        // Gaps beside the cell are background.
        EXPECT_TRUE(near(at(sheet, x - 6, top + t / 2), background)) << i;
    }
    // The header and the labels are drawn in light text on the dark sheet; the unlabelled fifth frame
    // has none.
    const auto brightest = [&](double x0, double y0, double w, double h) {
        // Text strokes cover few pixels, so the maximum is taken; an average would sink towards
        // the background.
        double best = 0;
        for (int y = static_cast<int>(y0); y < y0 + h; ++y)
            for (int x = static_cast<int>(x0); x < x0 + w; ++x)
                best = std::max(best, luma(at(sheet, x, y)));
        return best;
    };
    EXPECT_GT(brightest(12, 4, 200, 28), 0.6);
    EXPECT_GT(brightest(12, 46 + t, 100, 24), 0.5);
    // The fifth frame opens the second row, so its label strip starts at 46 + (377 + 36) + 377 =
    // 836.
    EXPECT_LT(brightest(12, 46 + 2 * t + 36, 100, 24), 0.15);
}

TEST(StoryboardSheet, LongLabelsEndInAnEllipsisInsideTheirCell) {
    Storyboard::Tile tile;
    tile.outMs = 754321;
    tile.step = 123;
    tile.zoom = 2.4;
    tile.speed = 0.333;
    const auto text = StillComposer::headlineText(tile.label(), RGBA{1, 1, 1, 0.78}, false, 12.5);
    const std::string fitted = StillComposer::fittedLine(text, 120);
    ASSERT_NE(fitted, tile.label());
    // The ellipsis is one character but three bytes in UTF-8, hence the 3. What remains must be an
    // unchanged beginning of the full label.
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "…");
    EXPECT_EQ(tile.label().rfind(fitted.substr(0, fitted.size() - 3), 0), 0u);
    auto fittedText = text;
    fittedText.text = fitted;
    const auto size = StillComposer::suggestedSize(fittedText, 1e6);
    ASSERT_TRUE(size);
    EXPECT_LE(size->width, 120);
    EXPECT_EQ(StillComposer::fittedLine(text, 1000), tile.label());

    // On the sheet of 24 portrait frames the labels stay inside their 193-pixel cells: the gap column
    // beside every label line stays background.
    const std::vector<Bitmap> frames(24, solid(90, 160, {90, 90, 90}));
    const std::vector<Storyboard::Tile> tiles(24, tile);
    const Bitmap sheet = Storyboard::draw(frames, tiles, "Header", 0.5625);
    const Storyboard::Grid grid(24, Storyboard::width, 0.5625);
    for (int c = 1; c < grid.columns; ++c) {
        // The middle of the gap left of column c. For c = 1 it is 12 + 205 - 6 = 211, between a
        // cell that ends at 205 and one that starts at 217.
        const double gapX = 12 + c * (grid.tile.width + 12) - 6;
        for (double y = 46 + grid.tile.height; y < 46 + grid.tile.height + 24; ++y)
            EXPECT_TRUE(near(at(sheet, gapX, y), {22, 23, 26})) << c << " " << y;
    }
}

TEST(StoryboardSheet, AnImpossibleSheetIsAnInternalError) {
    // A negative or undefined aspect gives no whole-pixel size.
    const std::vector<Bitmap> frames(4, solid(16, 9, {1, 2, 3}));
    // Only the first 29 characters are compared, so the rest of the message may vary with the
    // size.
    for (const double aspect : {-1.0, std::nan("")})
        EXPECT_EQ(errorOf([&] { Storyboard::draw(frames, {}, "x", aspect); }).substr(0, 29),
                  "internal: Could not create a ")
            << aspect;
}

}  // namespace
}  // namespace clipmoor
