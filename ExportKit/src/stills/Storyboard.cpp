/*
 * Plans and draws a contact sheet of moments from a finished cut. times picks the output times, a
 * Tile gathers what the plan and the take log say about one of them, and draw places the pictures
 * with their labels on a sheet measured by Grid. Images and tiles are matched by position, so both
 * lists must be in the same order. Times are in milliseconds inside and become seconds or labels
 * only on the way out.
 */
#include "ExportKit/stills/Storyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/StillComposer.h"
#include "ExportKit/stills/StillText.h"
#include "ExportKit/studio/ReportedSeconds.h"

namespace clipmoor::Storyboard {
namespace {

// Grid's constructor counts the same three spaces as the literals 12, 34 and 24, so a change here
// must be made there too, or the tiles no longer fill the sheet exactly.
constexpr double gap = 12;
constexpr double headerBand = 34;
constexpr double labelLine = 24;

std::string format(const char* pattern, double value) {
    // The pattern must hold exactly one conversion for a double; longer text is cut to 63
    // characters.
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

double hundredths(double value) {
    return std::round(value * 100) / 100;
}

}  // namespace

std::vector<double> times(int fps, std::optional<int> frames,
                          const std::optional<std::vector<double>>& atSeconds, double durationMs) {
    const double f = fps >= 2 ? fps : 1;
    // The start of the last frame, so that no time points past the final picture: 10000 ms at 25
    // fps gives 9960. A rate below 2 counts as 1 fps.
    const double last = std::max(0.0, durationMs - 1000 / f);
    // Given times win over `frames` and keep their order and duplicates; an empty list counts as
    // not given.
    if (atSeconds && !atSeconds->empty()) {
        if (atSeconds->size() > static_cast<std::size_t>(maximumFrames))
            throw badRequest("at_s takes at most 24 times.");
        std::vector<double> out;
        out.reserve(atSeconds->size());
        for (const double value : *atSeconds) {
            // The extra millisecond forgives rounding in a time meant to be the very end, which is
            // then pulled back to the last frame.
            if (!std::isfinite(value) || value < 0 || value * 1000 > durationMs + 1) {
                char hint[200];
                std::snprintf(
                    hint, sizeof hint,
                    "at_s %.2f is outside the cut (0-%.1f s, output seconds of the finished video).", value,
                    durationMs / 1000);
                throw badRequest(hint);
            }
            out.push_back(std::min(value * 1000, last));
        }
        return out;
    }
    const int n = frames.value_or(defaultFrames);
    if (n < minimumFrames || n > maximumFrames)
        throw badRequest("frames must be 4-24.");
    // Each time is the middle of its equal share: 10000 ms in 4 frames gives 1250, 3750, 6250 and
    // 8750. With few frames per second the last ones can coincide: 24 frames at 1 fps end with
    // 9000 twice.
    const double step = durationMs / n;
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back(std::min(last, (i + 0.5) * step));
    return out;
}

Grid::Grid(int count, int width, double aspect) {
    columns = aspect < 0.8 ? 6 : 4;
    columns = std::min(columns, count);
    // Also covers a count of 0, where the division below would otherwise be by zero.
    if (count < 2)
        columns = 1;
    rows = (count + columns - 1) / columns;
    const int gH = (columns + 1) * 12;
    const int vF = (rows + 1) * 12 + 34 + rows * 24;
    double tW = std::floor(static_cast<double>(width - gH) / columns);
    double tH = std::floor(tW / aspect);
    double sheetHeight = tH * rows + vF;
    // The sheet may not be taller than it is wide. 24 tiles of aspect 0.5 at width 1600 first get
    // 252 × 504 and a height of 2206; fitting the height instead gives tiles of 176 × 352 on a
    // sheet of 1140 × 1598.
    if (sheetHeight > width) {
        tH = std::floor(static_cast<double>(width - vF) / rows);
        tW = std::floor(aspect * tH);
        sheetHeight = rows * tH + vF;
    }
    tile = Size{tW, tH};
    size = Size{columns * tW + gH, sheetHeight};
}

Tile::Tile(const RenderPlan& plan, const TakeLog& log, double t) : outMs(t) {
    rawMs = plan.timeline.rawMs(t);
    // Walking backwards finds the latest step begun by this moment, which relies on the log being
    // in time order. Before the first step the field stays unset.
    for (auto step = log.steps.rbegin(); step != log.steps.rend(); ++step) {
        if (step->tMs <= rawMs + 1) {
            this->step = step->index + 1;
            break;
        }
    }
    for (const CaptionCue& cue : plan.cues) {
        // The start is included and the end is not, so a cue ending as another begins does not
        // show up with it.
        if (cue.startMs <= t && t < cue.endMs)
            captions.push_back(cue.text);
    }
    for (const ZoomBlock& block : plan.zooms) {
        if (block.enabled && block.startMs <= t && t < block.endMs) {
            zoom = block.scale;
            break;
        }
    }
    for (const CardShow& show : plan.cards) {
        if (!(show.startMs <= t && t < show.endMs))
            continue;
        // A title card is weighed by its fade-out and an end card by its fade-in, so a card is
        // named only while it is more than half visible.
        const double weight =
            show.isTitle ? (show.endMs - t) / CardShow::fadeMs : (t - show.startMs) / CardShow::fadeMs;
        if (weight > 0.5) {
            card = show.isTitle ? "title card" : "end card";
            break;
        }
    }
    const double rate = plan.timeline.rate(t);
    // Rates within 5% of normal are not reported: 1.04 is left out, 0.9 is kept.
    if (std::abs(rate - 1) > 0.05)
        speed = rate;
}

JSONValue Tile::json() const {
    // Facts that do not apply leave their key out instead of writing a null.
    JSONValue::Object object;
    object.emplace("out_s", secondsInTenths(outMs));
    object.emplace("raw_s", secondsInTenths(rawMs));
    if (step)
        object.emplace("step", *step);
    if (!captions.empty()) {
        std::string joined = captions.front();
        for (std::size_t i = 1; i < captions.size(); ++i)
            joined += " / " + captions[i];
        object.emplace("caption", joined);
    }
    if (zoom)
        object.emplace("zoom", hundredths(*zoom));
    if (speed)
        object.emplace("speed", hundredths(*speed));
    if (card)
        object.emplace("card", *card);
    return JSONValue(std::move(object));
}

std::string timeLabel(double ms) {
    // Rounding to tenths before splitting lets the carry reach the minutes: 59960 ms becomes 600
    // tenths and reads 1:00.0, not 0:60.0.
    const auto x = static_cast<long long>(std::round(ms / 100));
    const long long minutes = x / 600;
    const long long seconds = x / 10 - minutes * 60;
    const long long tenth = x % 10;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", minutes, seconds, tenth);
    return text;
}

std::string Tile::label() const {
    std::vector<std::string> parts{timeLabel(outMs)};
    // A card takes the step's place in the label, though json still reports both.
    if (card)
        parts.push_back(*card);
    else if (step)
        parts.push_back("step " + std::to_string(*step));
    if (zoom)
        parts.push_back(format("zoom ×%.1f", *zoom));
    if (speed)
        parts.push_back(format(*speed < 1 ? "%.2g× slow" : "%.2g× speed", *speed));
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : " · ") + part;
    return out;
}

Bitmap draw(const std::vector<Bitmap>& images, const std::vector<Tile>& tiles, const std::string& header,
            double aspect) {
    const Grid grid(static_cast<int>(images.size()), width, aspect);
    // A size that is no whole number of pixels (from a negative or undefined aspect)
    // becomes 0, which the canvas refuses with its own error.
    const auto side = [](double value) {
        return std::isfinite(value) && value >= 1 ? static_cast<int>(value) : 0;
    };
    const int W = side(grid.size.width);
    const int H = side(grid.size.height);
    StillComposer::Canvas canvas = StillComposer::bitmap(W, H);
    canvas.fill(0.086, 0.09, 0.1);
    // Geometry below is top-down: y is measured from the sheet's top edge.
    StillComposer::drawLine(canvas, StillComposer::headlineText(header, RGBA{1, 1, 1, 0.92}, false, 15), gap,
                            headerBand - 11);
    const double tW = grid.tile.width;
    const double tH = grid.tile.height;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto c = static_cast<double>(static_cast<int>(i) % grid.columns);
        const auto r = static_cast<double>(static_cast<int>(i) / grid.columns);
        const double x = gap + c * (tW + gap);
        // With 385 × 216 tiles in 4 columns, the sixth picture is in column 1, row 1, at x 409 and
        // top 298; one row takes 216 + 24 + 12 = 252 pixels.
        const double top = headerBand + gap + r * (tH + labelLine + gap);
        const Bitmap& image = images[i];
        if (!image.empty()) {
            const double s = std::min(tW / image.width(), tH / image.height());
            const double w = image.width() * s;
            const double h = image.height() * s;
            canvas.draw(image.view(), x + (tW - w) / 2, top + (tH - h) / 2, w, h);
        }
        // A picture without a matching tile is still drawn, just without a label.
        if (i < tiles.size()) {
            StillComposer::drawLine(
                canvas, StillComposer::headlineText(tiles[i].label(), RGBA{1, 1, 1, 0.78}, false, 12.5), x,
                top + tH + labelLine - 7, tW);
        }
    }
    try {
        return canvas.image();
    } catch (const ToolError&) {
        throw ToolError(std::string(codes::internal), "Could not draw the storyboard.");
    }
}

}  // namespace clipmoor::Storyboard
