#pragma once
// Step captions and free text captions become one list of timed cues on the output timeline: step
// captions are timed from their steps, give way to free texts in the same place on screen, and what is
// blank or too short to read is dropped. All times are output milliseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Captions/CaptionLook.h"
#include "DemoCore/documents/RenderDocument.h"

namespace clipmoor {

// One step caption before timing.
struct CaptionSource {
    std::int64_t step = 0;
    std::string text;
    double tMs = 0;
    // Prefers the top of the frame when the look's position is auto.
    bool top = false;
    // When the step's action ended.
    std::optional<double> endMs;
    CaptionLook look;

    bool operator==(const CaptionSource&) const = default;
};

// One free text caption.
struct CaptionSpan {
    double startMs = 0;
    double endMs = 0;
    std::string text;
    CaptionLook look;
    std::optional<std::int64_t> replacesStep;

    bool operator==(const CaptionSpan&) const = default;
};

// One timed caption; endMs > startMs.
struct CaptionCue {
    double startMs = 0;
    double endMs = 0;
    // Trimmed of white space and line breaks at both ends.
    std::string text;
    // The step index of a step caption; -1 for the first free text span given, -2 for the second, …
    std::int64_t step = 0;
    // Preferred slot when the look's position is auto; always false for free texts.
    bool top = false;
    CaptionLook look;

    bool isFreeText() const { return step < 0; }
    bool contains(double tMs) const { return startMs <= tMs && tMs < endMs; }
    // Where the cue sits: its look's position, or for auto top when `top` is set, else bottom.
    CaptionPosition slot() const;

    bool operator==(const CaptionCue&) const = default;

    static auto jsonFields() {
        return std::tuple{
            json::field("start_ms", &CaptionCue::startMs), json::field("end_ms", &CaptionCue::endMs),
            json::field("text", &CaptionCue::text),        json::field("step", &CaptionCue::step),
            json::field("top", &CaptionCue::top),          json::field("look", &CaptionCue::look)};
    }
};

struct CaptionBuilder {
    // A step caption appears this long before its step.
    static constexpr double leadMs = 200;
    // Shortest step caption, when the next caption leaves room.
    static constexpr double minimumMs = 1200;
    static constexpr double maximumMs = 4000;
    // A step caption ends at most this long after its step's action ended.
    static constexpr double tailMs = 1000;
    // A step caption is kept only when this much of it is left after giving way to free texts.
    static constexpr double keptMs = 600;

    // Sources in any order, edits as in the document (the last edit of a step wins), spans in the
    // document's order. The result is sorted by start, ties by step.
    static std::vector<CaptionCue> build(const std::vector<CaptionSource>& sources,
                                         const std::vector<CaptionEdit>& edits,
                                         const std::vector<CaptionSpan>& spans, double durationMs);
    // The timing of step captions alone, in step time order.
    static std::vector<CaptionCue> stepCues(const std::vector<CaptionSource>& sources,
                                            const std::vector<CaptionEdit>& edits, double durationMs);
};

}  // namespace clipmoor
