/*
 * Reads finished take movies to tell whether a step visibly changed the picture and how wide the
 * video is. For each successful step not yet marked as changed, two small frames from around it
 * are grabbed and compared. A movie that is absent or unreadable yields no finding instead of an
 * error, so a take can still be judged without it.
 */
#include "FlowEngine/TakeMovie.h"

#include <algorithm>
#include <exception>

#include "FramePair.h"
#include "MediaIO/FrameGrabber.h"
#include "MediaIO/MediaProbe.h"

namespace clipmoor::TakeMovie {
namespace {

constexpr int thumbnailLimit = 256;
constexpr double visibleChange = 0.02;

GrabbedPicture grab(FrameGrabber& grabber, double tMs) {
    // Exact frames: the one shown at that time and no other.
    FrameGrabber::Picture picture = grabber.grab(tMs, 0, 0, thumbnailLimit);
    const Bitmap& image = picture.image;
    GrabbedPicture grabbed;
    grabbed.width = static_cast<std::size_t>(image.width());
    grabbed.height = static_cast<std::size_t>(image.height());
    grabbed.bytesPerRow = static_cast<std::size_t>(image.stride());
    // Copies whole rows with their padding, which is why `bytesPerRow` is the stride and not four
    // times the width.
    grabbed.bgra.assign(image.data(), image.data() + image.stride() * image.height());
    return grabbed;
}

}  // namespace

std::set<std::size_t> visiblyChangedSteps(const std::filesystem::path& video,
                                          const std::vector<TakeStep>& steps, double endMs) {
    std::set<std::size_t> changed;
    std::vector<std::size_t> candidates;
    for (std::size_t p = 0; p < steps.size(); ++p) {
        if (steps[p].ok && !steps[p].screenChanged)
            candidates.push_back(p);
    }
    // Spares opening the movie when no step is in doubt.
    if (candidates.empty())
        return changed;
    std::error_code missing;
    if (!std::filesystem::exists(video, missing))
        return changed;
    std::optional<FrameGrabber> grabber;
    try {
        grabber.emplace(video);
    } catch (const std::exception&) {
        return changed;
    }
    for (std::size_t p : candidates) {
        const double t = steps[p].tMs;
        const double next = p + 1 < steps.size() ? steps[p + 1].tMs : endMs;
        const double before = std::max(t - 50, 0.0);
        // Looks just before the next step, the end or 2.5 s later, whichever is first. A step at
        // 1000 with the next at 2000 compares 950 with 1950. A step at 0 with the next at 30 gives
        // 0 for both and is skipped.
        const double after = std::max(t, std::min({endMs, next, t + 2500}) - 50);
        if (!(after > before))
            continue;
        try {
            const GrabbedPicture first = grab(*grabber, before);
            const GrabbedPicture second = grab(*grabber, after);
            if (changedFraction(first, second) >= visibleChange)
                changed.insert(p);
        } catch (const std::exception&) {
            // A frame that cannot be produced leaves the step judged by its screens alone.
        }
    }
    return changed;
}

// In pixels; empty for a file without video or one that cannot be probed.
std::optional<double> naturalWidth(const std::filesystem::path& video) {
    try {
        const MediaFacts facts = MediaProbe::facts(video);
        if (!facts.hasVideo)
            return std::nullopt;
        return static_cast<double>(facts.info.width);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace clipmoor::TakeMovie
