/*
 * Builds a small in-memory preview of a preset from the last still moment of a take.
 * MediaStudio::thumbnail loads the document and calls preview, which captures one frame, redacts
 * it, composes it at full preset size and scales the result down. Nothing is written to disk here,
 * and failures leave as ToolError.
 */
#include <algorithm>
#include <cmath>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/Screenshots.h"
#include "ExportKit/studio/MediaStudio.h"
#include "RenderCore/Pixels.h"
#include "RenderCore/Redactor.h"

namespace clipmoor {

namespace {

// The whole part of a scaled side, never below one pixel.
int scaledSide(int side, double scale) {
    // Rounding down can reach zero on a very thin picture: a side of 3 at scale 0.1 gives 0.3,
    // which becomes 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::floor(side * scale)));
}

Bitmap preview(const LoadedTake& take, const RenderDocument& document, const ScreenshotPreset& preset,
               StillComposer::Style style, int maxSize) {
    const TakeLog& log = take.log;
    const std::vector<double> times = Screenshots::times(log, document);
    if (times.empty())
        throw ToolError(std::string(codes::badRequest), "The take has no frames.");
    const double at = times.back();
    std::vector<Bitmap> frames = Screenshots::frames(take.recording(), {at});

    // A redaction that fails is this preview's error: no preview shows what it should have hidden.
    const std::vector<Redactor::Region> regions = Redactor::regions(
        document, log,
        Size{static_cast<double>(frames.front().width()), static_cast<double>(frames.front().height())});
    // Uses the same moment as the capture, so the regions are applied for the time the frame
    // shows.
    const Bitmap frame = Redactor::redact(std::move(frames.front()), regions, at);

    int width = static_cast<int>(preset.width);
    int height = static_cast<int>(preset.height);
    // The orientation follows the captured frame, and the later scaling uses the swapped sides.
    if (preset.rotates && frame.width() > frame.height())
        std::swap(width, height);

    const bool appStore = preset.group == ScreenshotPreset::Group::appStore;
    StillComposer::Options options{.style = appStore ? style : StillComposer::Style::marketing,
                                   .background = Background::withId(document.style.background),
                                   .headline = std::nullopt,
                                   .device = StillComposer::device(log.target)};
    // App Store previews show the last step's caption, in line with the last moment used above,
    // and have no headline if the take has no steps. Other presets show the title.
    if (!appStore)
        options.headline = log.title;
    else if (!log.steps.empty())
        options.headline = log.steps.back().caption;

    const Bitmap composed =
        StillComposer::compose(frame.view(), std::nullopt, preset, width, height, options);

    // Fits the longer side to maxSize and never enlarges. A 2000x1000 picture with maxSize 500
    // gets scale 0.25 and becomes 500x250; at maxSize 3000 the scale is capped at 1 and the
    // picture is returned unchanged.
    const double scale = std::min(1.0, static_cast<double>(maxSize) / std::max(width, height));
    if (scale >= 1)
        return composed;
    return pixels::resized(composed.view(), scaledSide(width, scale), scaledSide(height, scale));
}

}  // namespace

// Returns nothing for icon presets, since the preview is built from a recording frame and passes
// no icon to compose.
std::optional<Bitmap> MediaStudio::thumbnail(const LoadedTake& take, const ScreenshotPreset& preset,
                                             StillComposer::Style style, int maxSize) {
    if (preset.layout == ScreenshotPreset::Layout::icon)
        return std::nullopt;
    try {
        return preview(take, documents_.load(take), preset, style, maxSize);
    } catch (const ToolError&) {
        // Rethrown as it is, so its own code and text reach the caller; the handler below converts
        // the other exceptions.
        throw;
    } catch (...) {
        // A render.json or recording that cannot be read: one coded error for the editor to show.
        throw ToolError::fromCurrentException();
    }
}

}  // namespace clipmoor
