/*
 * Decides at which moments of a recording to take screenshots, then grabs those frames. The times
 * come from the first source that has some: the render document, marks labelled "screenshot", or
 * the steps of the take.
 */
#include "ExportKit/stills/Screenshots.h"

#include <algorithm>

#include "MediaIO/FrameGrabber.h"

namespace clipmoor::Screenshots {

std::vector<double> times(const TakeLog& log, const std::optional<RenderDocument>& document) {
    if (document && document->screenshots && !document->screenshots->empty())
        return *document->screenshots;
    std::vector<double> marked;
    for (const TakeEvent& event : log.events) {
        if (event.kind == TakeEvent::Kind::mark && event.label == "screenshot")
            marked.push_back(event.tMs);
    }
    if (!marked.empty())
        return marked;
    std::vector<double> perStep;
    perStep.reserve(log.steps.size());
    for (std::size_t i = 0; i < log.steps.size(); ++i) {
        const double next = i + 1 < log.steps.size() ? log.steps[i + 1].tMs : log.durationMs;
        // Aims at the end of a step, leadMs before the next one, but never before the step itself.
        // With a lead of 300, steps at 1000 and 1200 give max(1000, 900) = 1000.
        perStep.push_back(std::max(log.steps[i].tMs, next - leadMs));
    }
    return perStep;
}

std::vector<Bitmap> frames(const std::filesystem::path& recording, const std::vector<double>& timesMs) {
    std::vector<Bitmap> pictures;
    // Returns before the grabber is created, so an empty list never opens the recording.
    if (timesMs.empty())
        return pictures;
    FrameGrabber grabber(recording);
    pictures.reserve(timesMs.size());
    for (double t : timesMs)
        pictures.push_back(std::move(grabber.grab(t, toleranceBeforeMs, 0).image));
    return pictures;
}

}  // namespace clipmoor::Screenshots
