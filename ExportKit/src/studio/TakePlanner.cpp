/*
 * Builds the render plan for a take by joining its document and preset with two facts read from
 * the recording: the frame size and the rectangles where taps showed a result. Both facts are
 * cached by take directory, in maps guarded by mutex_. The lock covers only the lookup and the
 * store, not the slow reading between them, so two callers may work out the same entry at once and
 * the later store wins. plan calls the other methods and also settles the permitted length.
 */
#include "ExportKit/studio/TakePlanner.h"

#include <algorithm>

#include "FocusEngine/FrameSampler.h"
#include "FocusEngine/ResultDetector.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {

TakePlanner::TakePlanner(BlockingPool& pool, std::shared_ptr<const TextSetter> text)
    : pool_(pool), text_(text ? std::move(text) : std::make_shared<PangoTextSetter>()) {}

Size TakePlanner::sourceSize(const LoadedTake& take) {
    const std::string key = take.directory.string();
    {
        std::lock_guard lock(mutex_);
        if (auto found = sizeCache_.find(key); found != sizeCache_.end())
            return found->second;
    }
    // If this throws, nothing is stored and the next call reads the recording again.
    const Size size = RenderCore::videoSize(take.recording());
    std::lock_guard lock(mutex_);
    sizeCache_[key] = size;
    return size;
}

ResultRects TakePlanner::resultRects(const LoadedTake& take) {
    const std::string key = take.directory.string();
    {
        std::lock_guard lock(mutex_);
        if (auto found = resultCache_.find(key); found != resultCache_.end())
            return found->second;
    }
    ResultRects rects;
    std::vector<ResultDetector::Tap> taps;
    std::vector<std::int64_t> tapSteps;
    std::vector<double> stepTimes;
    for (const TakeStep& step : take.log.steps)
        stepTimes.push_back(step.tMs);
    // upper_bound below needs ascending times, and the log's order is not relied on.
    std::sort(stepTimes.begin(), stepTimes.end());
    for (const TakeEvent& event : take.log.events) {
        if (event.kind != TakeEvent::Kind::tap || !event.step)
            continue;
        // A tap is watched until the next step begins, or to the end of the take. The extra 1 ms
        // passes over the tap's own step: for a tap at 2000 with steps at 2000, 2001 and 3500, the
        // window ends at 3500.
        auto next = std::upper_bound(stepTimes.begin(), stepTimes.end(), event.tMs + 1);
        taps.push_back(ResultDetector::Tap{.tMs = event.tMs,
                                           .untilMs = next == stepTimes.end() ? take.log.durationMs : *next});
        // Kept parallel to taps, so that result i can be filed under its step. If two taps share a
        // step, the later one with a result overwrites the earlier.
        tapSteps.push_back(*event.step);
    }
    if (!take.log.importedFrom && !taps.empty()) {
        try {
            const std::vector<LumaFrame> frames = FrameSampler::sample(pool_, take.recording(), 60, 10);
            const auto found = ResultDetector::detect(frames, taps);
            for (std::size_t i = 0; i < found.size() && i < tapSteps.size(); ++i) {
                if (found[i])
                    rects[tapSteps[i]] = *found[i];
            }
        } catch (...) {
            // A recording that cannot be sampled plans without result rectangles.
            rects.clear();
        }
    }
    // Empty results are stored as well, so an imported take, one without taps or one that failed
    // to sample is not examined again on the next call.
    std::lock_guard lock(mutex_);
    resultCache_[key] = rects;
    return rects;
}

// Narrows the range to within a second of lengthS where it can. With a common range of 15-30, an
// own range of 5-60 and a length of 45, the band 44-46 misses the common range but fits the
// preset's own, so 44-46 is returned. A length that fits neither leaves the own range unchanged.
SecondsRange TakePlanner::lengthWindow(const ExportPreset& preset, const std::vector<ExportPreset>& presets,
                                       const std::optional<std::string>& cut, std::optional<double> lengthS) {
    const SecondsRange own = preset.duration;
    SecondsRange base = own;
    // Unless each preset gets its own cut, one cut has to suit all of them, so the shared range is
    // used. Presets with no range in common fall back to this preset's own.
    if (cut != std::optional<std::string>("per_preset")) {
        std::vector<ExportPreset> all{preset};
        all.insert(all.end(), presets.begin(), presets.end());
        base = commonDuration(all).value_or(own);
    }
    if (!lengthS)
        return base;
    const SecondsRange band{std::max(1.0, *lengthS - 1), *lengthS + 1};
    auto clipped = [&](const SecondsRange& range) -> std::optional<SecondsRange> {
        SecondsRange out{std::max(range.lower, band.lower), std::min(range.upper, band.upper)};
        // Ranges that only touch still count: 15-30 with a length of 31 gives the single point
        // 30-30.
        if (out.upper < out.lower)
            return std::nullopt;
        return out;
    };
    if (auto window = clipped(base))
        return *window;
    if (auto window = clipped(own))
        return *window;
    return own;
}

RenderPlan TakePlanner::plan(const LoadedTake& take, const RenderDocument& document,
                             const ExportPreset& preset, const ResolvedAudio& audio) {
    const Size size = sourceSize(take);
    std::vector<ExportPreset> listed;
    listed.reserve(document.presets.size() + 1);
    for (const std::string& id : document.presets)
        listed.push_back(ExportPreset::named(id));
    // The preset being planned joins the list even if the document does not name it, so its range
    // also limits the shared cut.
    listed.push_back(ExportPreset::named(preset.id));
    const PresetOutput out = preset.output(size.width, size.height);
    const RenderOutput output{.width = out.width,
                              .height = out.height,
                              .fps = out.fps,
                              .decorated = out.decorated,
                              .safeArea = out.safeArea};
    const SecondsRange window = lengthWindow(preset, listed, document.cut, document.lengthS);
    const ResultRects rects = resultRects(take);
    return RenderPlan::make(take.log, document, output, LengthRange{window.lower, window.upper}, size, rects,
                            audio, *text_);
}

}  // namespace clipmoor
