#pragma once
// The keyboard pass over an iOS take's captions. A step caption that the cue step put in the top band
// (because the keyboard or the action sits at the bottom) goes back to its normal bottom place when,
// at the moments the camera holds still, it covers no action of its own or the next step and only
// rarely overlaps the top and bottom parts of the recording; else it gets the first free horizontal
// band scanning up from the bottom; else it is hidden. Output pixels throughout.

#include <cstdint>
#include <optional>
#include <vector>

#include "CameraPath/CameraTrack.h"
#include "Captions/CaptionCue.h"
#include "Captions/CaptionLayout.h"
#include "DemoCore/documents/TakeLog.h"
#include "RenderCore/RenderOutput.h"
#include "RenderCore/TextSetter.h"

namespace clipmoor {

// Obstacles at one moment, seen through the camera: [top band, bottom band, action boxes…].
using CaptionObstacles = std::vector<Rect>;

struct KeyboardPlacement {
    std::vector<CaptionCue> cues;
    // One per returned cue.
    std::vector<std::optional<Rect>> bands;
    // The steps of the dropped cues, in cue order.
    std::vector<std::int64_t> hidden;

    bool operator==(const KeyboardPlacement&) const = default;
};

// Holds references: the pass lives only while the plan is built.
struct KeyboardCaptions {
    // A caption is sampled at most this many times (100 ms apart), so an absurd cue stays cheap.
    static constexpr std::int64_t maximumMoments = 100000;

    const TakeLog& log;
    const RenderLayout& layout;
    const RenderOutput& output;
    RenderNormalizer normalize;
    const CameraTrack& camera;
    CaptionLayout captionLayout;
    const TextSetter& text;

    // Never fails. Mac takes and lists without a top cue pass through unchanged.
    KeyboardPlacement place(const std::vector<CaptionCue>& cues) const;
    // One obstacle list per moment used: the still moments of the cue, or all sampled moments when the
    // camera never holds still.
    std::vector<CaptionObstacles> avoidLists(const CaptionCue& cue) const;
    // No action box is hit, and the two bands are hit in at most 20 % of the lists.
    static bool fits(const std::vector<CaptionObstacles>& lists, const Rect& rect);
    // The first acceptable band: centred, then right-aligned, then left-aligned, each scanned upwards
    // from the bottom safe line.
    std::optional<Rect> findBand(const std::vector<CaptionObstacles>& lists, double width,
                                 double height) const;
};

}  // namespace clipmoor
