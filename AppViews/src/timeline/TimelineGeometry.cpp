/*
 * Turns times into lane positions and back, and works out ticks, labels, spans and tints, without
 * touching any widget. The functions keep no state, so the same input gives the same result. Most
 * positions rest on xOf, which goes through axisLength and axisWidth, so that an empty take or a
 * lane without width never leads to a division by zero. The lanes use these results for both
 * painting and hit testing, and a change here moves the two together.
 */
#include "AppViews/timeline/TimelineGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "AppModels/text/DurationText.h"

namespace clipmoor::timeline {
namespace {

// Must stay in ascending order, since tickStep takes the first one that is wide enough.
constexpr std::array<double, 8> tickSteps{1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000};
constexpr double longestNamedStep = 300000;

// A number that stands for NaN and the infinities where a time must be finite.
double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

std::string withDecimalPoint(std::string text, std::string_view decimalPoint) {
    if (const auto dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, decimalPoint);
    return text;
}

}  // namespace

double axisLength(double durationMs) {
    // Zero, negative, NaN and infinite lengths all become 1, so callers can divide by the result.
    return std::max(1.0, finiteOr(durationMs, 1));
}

double axisWidth(double width) {
    return std::max(1.0, finiteOr(width, 1));
}

double xOf(double ms, double totalMs, double width) {
    const double total = axisLength(totalMs);
    // Times outside the take land on its edges. NaN is caught first because clamp would pass it
    // through.
    const double t = std::isnan(ms) ? 0 : std::clamp(ms, 0.0, total);
    return t / total * axisWidth(width);
}

double tOf(double x, double totalMs, double width) {
    const double total = axisLength(totalMs);
    // The inverse of xOf within the lane. Positions left or right of it give 0 or the full length.
    const double t = finiteOr(x, 0) / axisWidth(width) * total;
    return std::clamp(std::isnan(t) ? 0 : t, 0.0, total);
}

double tickStep(double totalMs, double width) {
    // A take of 60 s on 600 points has 100 ms to a point. Steps of 1, 2 and 5 s would then be 10,
    // 20 and 50 points apart, so the 10 s step is chosen, at 100 points.
    const double msPerPoint = axisLength(totalMs) / axisWidth(width);
    for (double step : tickSteps)
        if (step / msPerPoint >= minimumTickSpacing)
            return step;
    // The five-minute step grows in whole multiples, so ticks stay 56 points apart on any take.
    const double multiples = std::ceil(minimumTickSpacing * msPerPoint / longestNamedStep);
    return longestNamedStep * std::max(1.0, multiples);
}

std::vector<double> tickTimes(double totalMs, double width) {
    const double total = axisLength(totalMs);
    const double step = tickStep(total, width);
    // Counted, not summed: at most W / 56 + 1 ticks, and no step gets lost in rounding.
    const auto count = static_cast<std::int64_t>(std::floor(total / step));
    std::vector<double> times;
    // One more than the number of whole steps, for the tick at 0.
    times.reserve(static_cast<std::size_t>(count) + 1);
    for (std::int64_t n = 0; n <= count; ++n)
        times.push_back(static_cast<double>(n) * step);
    return times;
}

std::string tickLabel(double ms) {
    // Whole seconds; a time past what a 64-bit count holds reads as the largest count.
    const double seconds = ms > 0 ? std::floor(std::min(ms / 1000, 9.0e15)) : 0;
    const auto whole = static_cast<std::int64_t>(seconds);
    char text[48];
    // Minutes are not carried into hours: 125000 ms reads 2:05 and an hour reads 60:00.
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
    return text;
}

std::optional<double> tickLabelX(double tickX, double labelWidth, double width, double previousEnd) {
    const double end = axisWidth(width);
    if (tickX + 2 + labelWidth <= end)
        return tickX + 2;
    // A label that would overrun the right edge is moved left to end there, unless it comes within
    // 4 points of the previous one. With width 600, a tick at 590 and a label of 28, it goes to
    // 572, but is dropped if the previous label ends beyond 568.
    const double shifted = end - labelWidth;
    if (shifted < 0 || shifted < previousEnd + 4)
        return std::nullopt;
    return shifted;
}

std::vector<Span> captionSpans(const std::vector<double>& times, double durationMs, double totalMs,
                               double width) {
    std::vector<Span> spans;
    spans.reserve(times.size());
    for (std::size_t n = 0; n < times.size(); ++n) {
        // A caption lasts until the next one starts, and the last until durationMs, so the times
        // are expected in ascending order.
        const double end = n + 1 < times.size() ? times[n + 1] : durationMs;
        const double xe = end > 0 ? xOf(end, totalMs, width) : 0;
        const double xs = xOf(times[n], totalMs, width);
        // Leaves a 2 point gap before the next caption, except where the 6 point minimum takes
        // over.
        spans.push_back({xs, std::max(6.0, xe - xs - 2)});
    }
    return spans;
}

Span zoomSpan(const ZoomBlock& zoom, double totalMs, double width) {
    const double xs = xOf(zoom.startMs, totalMs, width);
    const double xe = xOf(zoom.endMs, totalMs, width);
    return {xs, std::max(4.0, xe - xs)};
}

bool showsZoomLabel(double blockWidth) {
    return blockWidth > 34;
}

std::string zoomLabel(double scale) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f\u00d7", scale);
    return text;
}

std::string zoomHelp(const ZoomBlock& zoom) {
    return "Zoom " + durationText(zoom.startMs, true) + "\u2013" + durationText(zoom.endMs, true) +
           (zoom.enabled ? "" : " (off)");
}

std::string zoomsValue(const std::vector<ZoomBlock>& zooms) {
    const auto on = std::count_if(zooms.begin(), zooms.end(), [](const ZoomBlock& z) { return z.enabled; });
    return std::to_string(on) + " of " + std::to_string(zooms.size()) + " zooms on";
}

double segmentRate(const EditTimeline::Segment& segment) {
    // Raw time over output time: 10 s of take played in 5 s gives 2. The tiny floor avoids
    // dividing by zero when a segment takes no output time.
    return (segment.rawEndMs - segment.rawStartMs) / std::max(1e-9, segment.outEndMs - segment.outStartMs);
}

double zoneLabelRate(double rate) {
    return std::round(rate * 10) / 10;
}

bool showsZoneLabel(double rate, double zoneWidth) {
    return std::abs(rate - 1) > 0.01 && zoneWidth > 24;
}

std::string rateLabel(double rate, std::string_view decimalPoint) {
    char text[64];
    if (rate == std::round(rate)) {
        std::snprintf(text, sizeof text, "%.0f\u00d7", rate);
        return text;
    }
    std::snprintf(text, sizeof text, "%.2f", rate);
    std::string digits = text;
    // At most two fraction digits, without trailing zeros (1.50 reads 1.5, 1.999 reads 2).
    if (digits.find('.') != std::string::npos) {
        // 1.999 is printed as 2.00, loses its zeros to become "2." and then its point. The search
        // for '.' must come first, or a whole number such as 10 would lose a digit.
        digits.erase(digits.find_last_not_of('0') + 1);
        if (digits.back() == '.')
            digits.pop_back();
    }
    return withDecimalPoint(digits, decimalPoint) + "\u00d7";
}

RateTint rateColor(double rate) {
    // Measured in doublings, with 1 reached at three of them. Rate 2 gives a third and an orange
    // of about 0.53; rate 8 and above give full strength.
    const double a = std::min(1.0, std::abs(std::log2(rate)) / 3);
    if (rate > 1.01)
        return {RateTint::Hue::orange, 0.3 + 0.7 * a};
    // Slowing down gains strength 1.5 times as fast: rate 0.5 gives 0.675, and a quarter speed is
    // already full.
    if (rate < 0.99)
        return {RateTint::Hue::blue, 0.35 + 0.65 * std::min(1.0, 1.5 * a)};
    return {RateTint::Hue::gray, 0.28};
}

std::optional<long> musicPercent(const std::optional<double>& volume) {
    // Written as a negated "less than" so that NaN also counts as having nothing to show.
    if (!volume || !(*volume < 0.99))
        return std::nullopt;
    return std::lround(std::max(0.0, *volume) * 100);
}

}  // namespace clipmoor::timeline
