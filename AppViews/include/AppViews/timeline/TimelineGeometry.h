#pragma once
// The timeline's arithmetic, apart from any widget: the shared time axis (raw take milliseconds
// across a lane's width in points), the ruler's ticks, caption spans, zoom blocks, speed rates and
// the music level. Every lane draws through these, so the same numbers hold on every row.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/documents/RenderDocument.h"
#include "RenderCore/EditTimeline.h"

namespace clipmoor::timeline {

// Ticks are at least this far apart.
constexpr double minimumTickSpacing = 56;
// The width of every row's label column; each lane's x = 0 lies this far right of the rows' edge.
constexpr double labelColumnWidth = 78;

// T: the take's length on the axis, at least 1 ms; a length that is not finite counts as 1 ms.
double axisLength(double durationMs);
// W: a lane's width, at least 1 point.
double axisWidth(double width);

// x(t): the time clamped to 0…T, as points from the lane's leading edge.
double xOf(double ms, double totalMs, double width);
// t(x): the time under a point of the lane, clamped to 0…T.
double tOf(double x, double totalMs, double width);

// The ruler's step: the first of 1 s … 2 min whose ticks lie at least 56 points apart, else 5 min,
// or past that the smallest multiple of 5 min that does (so a huge take still draws few ticks).
double tickStep(double totalMs, double width);
// The tick times 0, s, 2s, … up to T.
std::vector<double> tickTimes(double totalMs, double width);
// "m:ss" of whole minutes and seconds; 0:00 for a time at or below 0.
std::string tickLabel(double ms);
// Where a tick's label starts: 2 points right of its tick, or, where that would run past the lane's
// end (the last tick may sit on the end itself), ending at the lane's end; none when the shifted label
// would start before the lane or within 4 points of the label before, which ends at `previousEnd`
// (minus infinity for the first).
std::optional<double> tickLabelX(double tickX, double labelWidth, double width, double previousEnd);

// A block on a lane: its leading edge and width in points.
struct Span {
    double x = 0;
    double width = 0;
    bool operator==(const Span&) const = default;
};

// Caption blocks for steps at `times` (in the log's order): each runs to the next caption's time,
// the last to the take's end; 2 points shorter than its span and at least 6 wide.
std::vector<Span> captionSpans(const std::vector<double>& times, double durationMs, double totalMs,
                               double width);

// A zoom block: at least 4 points wide; its label shows from 35 points of width.
Span zoomSpan(const ZoomBlock& zoom, double totalMs, double width);
bool showsZoomLabel(double blockWidth);
// "1.5×": one decimal.
std::string zoomLabel(double scale);
// "Zoom 0:02.0–0:04.5", with " (off)" for a zoom switched off.
std::string zoomHelp(const ZoomBlock& zoom);
// "2 of 3 zooms on".
std::string zoomsValue(const std::vector<ZoomBlock>& zooms);

// How many milliseconds of the recording one millisecond of the output shows.
double segmentRate(const EditTimeline::Segment& segment);
// A zone's rate rounded to one decimal (halves away from zero); what its label shows.
double zoneLabelRate(double rate);
// Whether a rate zone of that rate and width carries a label.
bool showsZoneLabel(double rate, double zoneWidth);
// "2×", "0.25×"; a fraction takes at most two digits and the locale's decimal point ("1,5×").
std::string rateLabel(double rate, std::string_view decimalPoint = ".");

// The tint of a stretch played at a rate: orange faster, blue slower, gray at the recorded speed.
struct RateTint {
    enum class Hue { orange, blue, gray };
    Hue hue = Hue::gray;
    double opacity = 0;
    bool operator==(const RateTint&) const = default;
};
RateTint rateColor(double rate);

// The music's level as a whole percentage, shown only below 0.99 (0.994 shows none; 0.986 → 99).
std::optional<long> musicPercent(const std::optional<double>& volume);

}  // namespace clipmoor::timeline
