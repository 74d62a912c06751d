/*
 * Finds the stretches of a recording in which an on-screen keyboard is visible, from luma grids
 * alone. Rows in the lower part of each frame are tested for a pattern that repeats at about the
 * width of a key; enough such rows make it a keyboard frame. Consecutive keyboard frames then
 * become time ranges, which are joined across short gaps before the brief ones are dropped.
 */
#include "FocusEngine/KeyboardDetector.h"

#include <algorithm>
#include <cmath>

namespace clipmoor::KeyboardDetector {

namespace {

constexpr double bandTop = 0.64;
constexpr double bandBottom = 0.9;
constexpr double keyPitchShare = 0.1;
constexpr double flatVariance = 25;
constexpr double periodicMinimum = 0.4;
constexpr double pitchMargin = 0.1;
constexpr double periodicRowShare = 0.25;
constexpr double joinMs = 700;
constexpr double shortestMs = 400;

}  // namespace

// Normalised autocorrelation of a row, the best of the lags period - 1 to period + 1; 0 when the
// row is too short, nearly flat or not positively correlated.
double periodicity(std::span<const float> row, int period) {
    const auto n = static_cast<long>(row.size());
    if (static_cast<long>(period) + 2 >= n)
        return 0;
    double mean = 0;
    for (float v : row)
        mean += v;
    mean /= static_cast<double>(n);
    std::vector<double> centred(row.size());
    double energy = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        centred[i] = row[i] - mean;
        energy += centred[i] * centred[i];
    }
    // Also keeps the division by energy below away from zero.
    if (energy / static_cast<double>(n) <= flatVariance)
        return 0;
    double best = 0;
    for (long k = std::max(period - 1, 1); k <= period + 1 && k < n; ++k) {
        double sum = 0;
        for (long j = 0; j < n - k; ++j)
            sum += centred[static_cast<std::size_t>(j)] * centred[static_cast<std::size_t>(j + k)];
        // A lag of k has only n - k products, so the sum is scaled up by n / (n - k) to compare
        // lags fairly.
        best = std::max(best, sum / energy * static_cast<double>(n) / static_cast<double>(n - k));
    }
    return best;
}

bool showsKeyboard(int columns, int rows, std::span<const float> values) {
    if (columns <= 0 || rows <= 0 || values.size() < static_cast<std::size_t>(columns) * rows)
        return false;
    const long first = std::lround(bandTop * rows);
    const long last = std::min<long>(rows - 1, std::lround(bandBottom * rows));
    if (last <= first)
        return false;
    // 60 columns give a pitch of 6, with 3 and 9 as the counter-checks.
    const long m = std::lround(keyPitchShare * columns);
    const int pitch = m >= 3 ? static_cast<int>(m) : 2;
    const int half = m >= 4 ? pitch / 2 : 1;
    const int oneAndHalf = 3 * pitch / 2;
    int periodic = 0;
    for (long row = first; row <= last; ++row) {
        const auto line =
            values.subspan(static_cast<std::size_t>(row) * columns, static_cast<std::size_t>(columns));
        const double v = periodicity(line, pitch);
        // Stripes or smooth gradients also correlate at other lags; a row counts only if the key
        // pitch beats half and one and a half times itself.
        if (v >= periodicMinimum && v >= periodicity(line, half) + pitchMargin &&
            v >= periodicity(line, oneAndHalf) + pitchMargin) {
            ++periodic;
        }
    }
    // With 100 rows the band is rows 64 to 90, 27 in all, so 7 must be periodic.
    return periodic >= periodicRowShare * static_cast<double>(last - first + 1);
}

std::vector<TimeRange> intervals(std::span<const LumaFrame> frames, double endMs) {
    std::vector<TimeRange> runs;
    bool inRun = false;
    for (const LumaFrame& frame : frames) {
        const bool keyboard = showsKeyboard(frame.columns, frame.rows, frame.values);
        if (keyboard && !inRun) {
            runs.push_back(TimeRange{frame.tMs, frame.tMs});
            inRun = true;
        } else if (!keyboard && inRun) {
            runs.back().endMs = frame.tMs;
            inRun = false;
        }
    }
    if (inRun)
        runs.back().endMs = endMs;

    std::vector<TimeRange> joined;
    for (const TimeRange& run : runs) {
        // Joining comes before the length filter: two runs of 300 ms with 500 ms between them
        // survive as one of 1100 ms.
        if (!joined.empty() && run.startMs - joined.back().endMs < joinMs)
            joined.back().endMs = run.endMs;
        else
            joined.push_back(run);
    }
    std::erase_if(joined, [](const TimeRange& range) {
        const double length = range.endMs - range.startMs;
        return !(length > 0 && length >= shortestMs);
    });
    return joined;
}

}  // namespace clipmoor::KeyboardDetector
