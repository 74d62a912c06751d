#include "RenderCore/RenderComposition.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/FrameGrabber.h"
#include "MediaIO/MediaProbe.h"

namespace clipmoor {

namespace {

constexpr double ticksPerMs = RenderComposition::ticksPerSecond / 1000.0;

// Frame times come from the file's time base and raw times from the tick grid; both are exact
// fractions that doubles hold only nearly, so a frame starting within this of a time counts as started.
constexpr double compositionFrameSlackMs = 0.001;

std::int64_t ticks(double ms) {
    return std::llround(ms * ticksPerMs);
}

ToolError noVideoTrack(const std::filesystem::path& video) {
    return ToolError("not_found", video.filename().string() + " has no video track.");
}

// Audio never follows the video's speed: each clip plays its file at normal speed from its track
// start, where the audio plan placed it. Levels above unity play at unity in the preview.
std::optional<AudioMix> audioMixFor(const AudioPlan& audio) {
    if (audio.clips.empty())
        return std::nullopt;
    try {
        // One probe per file, however many clips use it: its audio length, or none without audio.
        std::map<std::filesystem::path, std::optional<double>> audioLength;
        AudioMix mix;
        for (std::size_t i = 0; i < audio.clips.size(); ++i) {
            const auto& clip = audio.clips[i];
            auto found = audioLength.find(clip.source.url);
            if (found == audioLength.end()) {
                const MediaFacts facts = MediaProbe::facts(clip.source.url);
                std::optional<double> length;
                if (facts.info.audioCodec)
                    length = facts.info.durationSeconds * 1000;
                found = audioLength.emplace(clip.source.url, length).first;
            }
            if (!found->second)
                continue;
            const double from = std::max(0.0, clip.trackStartMs);
            const double to = std::min(*found->second, clip.trackStartMs + clip.lengthMs());
            if (!(to > from))
                continue;
            AudioMix::Input input;
            input.clip = i;
            input.file = clip.source.url;
            input.fileStartMs = from;
            input.outStartMs = clip.outStartMs;
            input.durationMs = to - from;
            const double level = std::min(1.0, clip.gain());
            for (double t = clip.outStartMs; t < clip.outEndMs;) {
                const double t2 = std::min(clip.outEndMs, t + 100);
                const double start = clip.rampGain(t) * level;
                const double end = clip.rampGain(std::max(t, t2 - 0.01)) * level;
                input.ramps.push_back({t, t2, static_cast<float>(start), static_cast<float>(end)});
                t = t2;
            }
            mix.inputs.push_back(std::move(input));
        }
        return mix;
    } catch (...) {
        // The preview plays without music rather than not at all.
        return std::nullopt;
    }
}

}  // namespace

namespace RenderCore {

Size videoSize(const std::filesystem::path& video) {
    const MediaFacts facts = MediaProbe::facts(video);
    if (!facts.hasVideo)
        throw noVideoTrack(video);
    return Size{static_cast<double>(facts.displayWidth), static_cast<double>(facts.displayHeight)};
}

}  // namespace RenderCore

std::vector<RenderComposition::Placement> RenderComposition::layout(const EditTimeline& timeline,
                                                                    double recordingStartMs,
                                                                    double recordingEndMs) {
    (void)recordingStartMs;  // a stretch before the first frame shows black, as no frame is shown there
    std::vector<Placement> placements;
    const std::int64_t recordingEnd = ticks(recordingEndMs);
    std::int64_t cursor = 0;
    for (const auto& segment : timeline.segments) {
        const std::int64_t start = ticks(segment.rawStartMs);
        const std::int64_t end = std::min(ticks(segment.rawEndMs), recordingEnd);
        if (end <= start)
            continue;
        // Measured from where the cursor stands, so rounding never accumulates and a skipped
        // segment's span goes to the next one.
        const std::int64_t target = ticks(segment.outEndMs) - cursor;
        const std::int64_t placed = target > 0 ? target : end - start;
        placements.push_back({start, end, cursor, cursor + placed});
        cursor += placed;
    }
    return placements;
}

RenderComposition RenderComposition::make(const RenderPlan& plan, const std::filesystem::path& video,
                                          bool withAudio) {
    return make(plan, video, withAudio, std::make_shared<const RendererPainter>(plan));
}

RenderComposition RenderComposition::make(const RenderPlan& plan, const std::filesystem::path& video,
                                          bool withAudio, std::shared_ptr<const FramePainter> painter) {
    return make(plan, video, MediaProbe::facts(video), withAudio, std::move(painter));
}

RenderComposition RenderComposition::make(const RenderPlan& plan, const std::filesystem::path& video,
                                          const MediaFacts& facts, bool withAudio,
                                          std::shared_ptr<const FramePainter> painter) {
    if (!facts.hasVideo)
        throw noVideoTrack(video);
    RenderComposition composition;
    composition.plan_ = std::make_shared<const RenderPlan>(plan);
    composition.video_ = video;
    composition.painter_ = std::move(painter);
    const double startMs = facts.videoStartSeconds * 1000;
    composition.placements_ = layout(plan.timeline, startMs, startMs + facts.videoDurationSeconds * 1000);
    if (withAudio)
        composition.audioMix_ = audioMixFor(plan.audio);
    return composition;
}

std::optional<double> RenderComposition::rawMs(double outMs) const {
    const double t = outMs * ticksPerMs;
    if (!(t >= 0))
        return std::nullopt;
    const auto found = std::upper_bound(placements_.begin(), placements_.end(), t,
                                        [](double value, const Placement& p) { return value < p.outEnd; });
    if (found == placements_.end() || t < found->outStart)
        return std::nullopt;
    const double raw =
        static_cast<double>(found->rawStart) + (t - static_cast<double>(found->outStart)) *
                                                   static_cast<double>(found->rawEnd - found->rawStart) /
                                                   static_cast<double>(found->outEnd - found->outStart);
    return raw / ticksPerMs;
}

double RenderComposition::frameMs(std::int64_t n) const {
    return static_cast<double>(n) * 1000.0 / fps();
}

std::vector<Bitmap> RenderComposition::images(const std::vector<double>& atMs, int maxSize,
                                              std::stop_token stop) const {
    std::vector<Bitmap> result;
    if (atMs.empty())
        return result;
    MediaOpenOptions options;
    options.stop = stop;
    FrameGrabber grabber(video_, options);
    const Compositor compositor(painter_, plan_->output.width, plan_->output.height, plan_->sourceSize, 1);
    for (const double t : atMs) {
        const double outMs = frameMs(static_cast<std::int64_t>(std::floor(fps() * t / 1000)));
        std::optional<FrameGrabber::Picture> picture;
        if (const auto raw = rawMs(outMs)) {
            try {
                // The frame shown at that raw time, however long ago it started.
                picture =
                    grabber.grab(*raw + compositionFrameSlackMs, std::numeric_limits<double>::infinity(), 0);
            } catch (const ToolError& error) {
                // Before the recording's first frame nothing is shown: black stands in.
                if (error.code != "not_found")
                    throw;
            }
        }
        Bitmap out;
        compositor.render(picture ? &picture->image : nullptr, outMs, out);
        result.push_back(maxSize > 0 ? out.scaledToFit(maxSize) : std::move(out));
    }
    return result;
}

Bitmap RenderComposition::image(double atMs, std::stop_token stop) const {
    return std::move(images({atMs}, 0, std::move(stop)).front());
}

}  // namespace clipmoor
