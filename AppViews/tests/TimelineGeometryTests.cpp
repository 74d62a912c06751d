// The timeline's arithmetic: the ruler's step and labels, the shared axis, caption and zoom blocks,
// speed labels and tints, and the music level.
#include <gtest/gtest.h>

#include <limits>

#include "AppViews/timeline/TimelineGeometry.h"

namespace clipmoor::timeline {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(TimelineTicks, StepIsTheFirstWhoseTicksLieFiftySixPointsApart) {
    struct Case {
        double totalMs;
        double width;
        double step;
    };
    const Case cases[] = {
        {65000, 600, 10000},          // 1, 2, 5 s are 9.2, 18.5, 46.2 points apart
        {30000, 800, 5000},           // 2 s is 53.3 points
        {2200 * 500.0, 500, 300000},  // 2,200 ms a point: past 2 min, the five-minute step
        {56000, 56, 60000},           // 1,000 ms a point: 1 min is 60 points apart
        {1, 600, 1000},               // no take: the finest step
        {0, 600, 1000},
        {-5, 600, 1000},
        {nan, 600, 1000},
        {inf, 600, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.totalMs) + " ms on " + std::to_string(c.width));
        EXPECT_EQ(tickStep(c.totalMs, c.width), c.step);
    }
}

TEST(TimelineTicks, AHugeTakeStillDrawsAFewTicks) {
    // Past the five-minute step the step grows in multiples of it, so the count stays W / 56 + 1.
    for (double totalMs : {1e9, 1e15, 1e300, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(totalMs);
        const double step = tickStep(totalMs, 600);
        EXPECT_GE(step / (totalMs / 600), minimumTickSpacing * 0.999);
        const auto times = tickTimes(totalMs, 600);
        EXPECT_LE(times.size(), 600 / 56 + 1u);
        EXPECT_EQ(times.front(), 0);
    }
    EXPECT_EQ(tickStep(6600 * 600, 600), 600000);  // 6,600 ms a point: twice five minutes
    EXPECT_EQ(tickTimes(65000, 600), (std::vector<double>{0, 10000, 20000, 30000, 40000, 50000, 60000}));
    EXPECT_EQ(tickTimes(0, 600), std::vector<double>{0});
}

TEST(TimelineTicks, LabelsAreMinutesAndTwoDigitSeconds) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},       {-300, "0:00"},     {nan, "0:00"},
        {999, "0:00"},     {65000, "1:05"},    {59999, "0:59"},
        {600000, "10:00"}, {3600000, "60:00"}, {1e300, "150000000000000:00"},
    };
    for (const auto& [ms, label] : cases)
        EXPECT_EQ(tickLabel(ms), label) << ms;
}

// Fault: the last tick's label drawn past the lane's end, where only its first letter shows.
TEST(TimelineTicks, ALabelStaysInsideTheLane) {
    struct Case {
        const char* name;
        double tickX;
        double labelWidth;
        double previousEnd;
        std::optional<double> x;
    };
    const Case cases[] = {
        {"room to spare: 2 points right of the tick", 100, 20, 80, 102},
        {"ends exactly at the lane's end", 478, 20, 400, 480},
        {"the tick on the lane's end: shifted to end there", 500, 20, 450, 480},
        {"a tick near the end: shifted", 490, 20, 420, 480},
        {"shifted up to 4 points from the label before", 500, 20, 476, 480},
        {"shifted onto the label before: dropped", 500, 20, 477, std::nullopt},
        {"wider than the lane: dropped", 0, 600, -inf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto x = tickLabelX(c.tickX, c.labelWidth, 500, c.previousEnd);
        EXPECT_EQ(x, c.x);
        if (x) {
            EXPECT_LE(*x + c.labelWidth, 500);
        }
    }
}

TEST(TimelineAxis, TimesAndPointsMapBothWaysWithinTheTake) {
    struct Case {
        double ms;
        double x;
    };
    // T = 10 s over 500 points.
    const Case toX[] = {{0, 0}, {5000, 250}, {-20, 0}, {12000, 500}, {nan, 0}, {inf, 500}};
    for (const Case& c : toX)
        EXPECT_EQ(xOf(c.ms, 10000, 500), c.x) << c.ms;
    const Case toT[] = {{0, 0}, {2500, 125}, {0, -40}, {10000, 640}, {0, nan}};
    for (const Case& c : toT)
        EXPECT_EQ(tOf(c.x, 10000, 500), c.ms) << c.x;
    // No take (T = 1) and no width (W = 1): both ends stay finite.
    EXPECT_EQ(xOf(5000, 0, 300), 300);
    EXPECT_EQ(tOf(150, 0, 300), 0.5);
    EXPECT_EQ(xOf(500, 1000, 0), 0.5);
}

TEST(TimelineCaptions, EachBlockRunsToTheNextCaptionAndTheLastToTheEnd) {
    // 10 s over 1,000 points: 10 ms a point.
    EXPECT_EQ(captionSpans({1000, 4000}, 10000, 10000, 1000), (std::vector<Span>{{100, 298}, {400, 598}}));
    // Two at the same time: the first spans nothing and is 6 wide.
    EXPECT_EQ(captionSpans({3000, 3000}, 10000, 10000, 1000), (std::vector<Span>{{300, 6}, {300, 698}}));
    // A next time at or below 0 ends the block at 0.
    EXPECT_EQ(captionSpans({2000, -100}, 10000, 10000, 1000), (std::vector<Span>{{200, 6}, {0, 998}}));
    // Past the end, the span is clamped like every item.
    EXPECT_EQ(captionSpans({9000}, 10000, 10000, 1000), (std::vector<Span>{{900, 98}}));
}

TEST(TimelineZooms, BlocksLabelsHelpAndCounts) {
    ZoomBlock zoom;
    zoom.startMs = 2000;
    zoom.endMs = 4500;
    zoom.scale = 1.55;
    EXPECT_EQ(zoomSpan(zoom, 10000, 1000), (Span{200, 250}));
    zoom.endMs = 2010;  // 1 point: drawn 4
    EXPECT_EQ(zoomSpan(zoom, 10000, 1000), (Span{200, 4}));
    EXPECT_FALSE(showsZoomLabel(34));
    EXPECT_TRUE(showsZoomLabel(34.5));
    EXPECT_EQ(zoomLabel(1.55), "1.6\u00d7");
    EXPECT_EQ(zoomLabel(2), "2.0\u00d7");

    zoom.endMs = 4500;
    EXPECT_EQ(zoomHelp(zoom), "Zoom 0:02.0\u20130:04.5");
    zoom.enabled = false;
    EXPECT_EQ(zoomHelp(zoom), "Zoom 0:02.0\u20130:04.5 (off)");

    ZoomBlock on = zoom;
    on.enabled = true;
    EXPECT_EQ(zoomsValue({}), "0 of 0 zooms on");
    EXPECT_EQ(zoomsValue({on, zoom, on}), "2 of 3 zooms on");
}

TEST(TimelineSpeed, RateLabels) {
    const std::pair<double, const char*> cases[] = {
        {2, "2\u00d7"},     {8, "8\u00d7"},     {0.25, "0.25\u00d7"},  {1.5, "1.5\u00d7"},
        {0.5, "0.5\u00d7"}, {1.999, "2\u00d7"}, {1.234, "1.23\u00d7"},
    };
    for (const auto& [rate, label] : cases)
        EXPECT_EQ(rateLabel(rate), label) << rate;
    EXPECT_EQ(rateLabel(1.5, ","), "1,5\u00d7");
    EXPECT_EQ(rateLabel(2, ","), "2\u00d7");

    // A zone is labelled by its rate rounded to one decimal, and only away from 1 and over 24 points.
    EXPECT_EQ(rateLabel(zoneLabelRate(0.25)), "0.3\u00d7");
    EXPECT_EQ(rateLabel(zoneLabelRate(1.96)), "2\u00d7");
    EXPECT_FALSE(showsZoneLabel(1.005, 100));
    EXPECT_FALSE(showsZoneLabel(2, 24));
    EXPECT_TRUE(showsZoneLabel(2, 25));
}

TEST(TimelineSpeed, TintsGrowWithTheRateAwayFromOne) {
    using Hue = RateTint::Hue;
    struct Case {
        double rate;
        Hue hue;
        double opacity;
    };
    const Case cases[] = {
        {2, Hue::orange, 0.3 + 0.7 / 3}, {8, Hue::orange, 1},     {64, Hue::orange, 1},
        {0.5, Hue::blue, 0.675},         {0.25, Hue::blue, 1},    {1, Hue::gray, 0.28},
        {1.01, Hue::gray, 0.28},         {0.99, Hue::gray, 0.28}, {0, Hue::blue, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const RateTint tint = rateColor(c.rate);
        EXPECT_EQ(tint.hue, c.hue);
        EXPECT_NEAR(tint.opacity, c.opacity, 1e-9);
    }
    EXPECT_EQ(segmentRate({1000, 3000, 0, 1000}), 2);
    EXPECT_GT(segmentRate({1000, 3000, 500, 500}), 1e9);  // an empty output stretch: no division by 0
}

TEST(TimelineMusic, PercentShowsOnlyBelowNinetyNine) {
    const std::pair<std::optional<double>, std::optional<long>> cases[] = {
        {std::nullopt, std::nullopt},
        {0.5, 50},
        {0.986, 99},
        {0.99, std::nullopt},
        {0.994, std::nullopt},
        {0.995, std::nullopt},
        {1.5, std::nullopt},
        {0, 0},
        {nan, std::nullopt},
        {0.005, 1},
    };
    for (const auto& [volume, percent] : cases)
        EXPECT_EQ(musicPercent(volume), percent) << volume.value_or(-1);
}

}  // namespace
}  // namespace clipmoor::timeline
