#pragma once
// The complete description of one finished video of one take for one output: which raw stretches play
// at which speed, where the camera looks, which captions, cards, touch marks, pointer, redaction boxes
// and sprites appear when, what surrounds the recording, and the soundtrack. Built once by `make` from
// the take's log, its render document, the output and facts measured before (the movie's pixel size,
// each step's result rectangle, the resolved audio); never changed afterwards. Pure computation: no
// file is read and nothing is kept between plans, so plans may be built on several threads at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "CameraPath/CameraGeometry.h"
#include "CameraPath/CameraTrack.h"
#include "Captions/CaptionCue.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "RenderCore/Artwork.h"
#include "RenderCore/Background.h"
#include "RenderCore/Cards.h"
#include "RenderCore/CutFinding.h"
#include "RenderCore/EditTimeline.h"
#include "RenderCore/PlanAudio.h"
#include "RenderCore/PlanMarks.h"
#include "RenderCore/PlanZooms.h"
#include "RenderCore/Redactor.h"
#include "RenderCore/RenderOutput.h"
#include "RenderCore/TextSetter.h"
#include "Soundtrack/AudioPlan.h"

namespace clipmoor {

struct RenderPlan {
    using Layout = RenderLayout;
    using Touch = RenderTouch;
    using Normalizer = RenderNormalizer;

    // Longest raw take and longest cut a plan is made for: every per-frame and per-sample array of a
    // plan and of its renders grows with these.
    static constexpr double maximumDurationMs = 4 * 3600 * 1000.0;

    RenderOutput output;
    TargetKind kind = TargetKind::ios;
    EditTimeline timeline;
    CameraTrack camera;
    // Output time, then the same blocks in raw time.
    std::vector<ZoomBlock> zooms;
    std::vector<ZoomBlock> rawZooms;
    // After the keyboard pass.
    std::vector<CaptionCue> cues;
    AudioPlan audio;
    std::vector<CardShow> cards;
    std::vector<Touch> touches;
    // Key positions of a Mac take's drawn pointer.
    std::vector<CursorKey> cursor;
    // A Mac take's recorded pointer: raw times, normalised positions.
    std::vector<PointerSample> pointerPath;
    // Output times of screen transitions, ascending, without duplicates.
    std::vector<double> transitions;
    std::vector<std::optional<Rect>> captionBands;
    std::vector<std::int64_t> hiddenCaptions;
    CameraFrame cameraFrame;
    // Both absent for an undecorated output.
    std::optional<Background> background;
    std::optional<FrameStyle> frame;
    RenderStyle style;
    Layout layout;
    // Raw movie pixels per point of the target's screen.
    double pointScale = 1;
    Size sourceSize;
    std::vector<Redactor::Region> redactions;
    Artwork artwork;
    // The document's raw start_ms of each free text caption given to the cue builder, in order: the cue
    // of step -1 is the first. Findings name a free caption by it.
    std::vector<double> freeCaptionRawStarts;

    // Throws ToolError only: "bad_request" for absurd sizes, durations and times (before any array is
    // made), then the refusals of the plan's steps in their order.
    static RenderPlan make(const TakeLog& log, const RenderDocument& document, const RenderOutput& output,
                           const std::optional<LengthRange>& length, Size videoSize,
                           const ResultRects& resultRects, ResolvedAudio music, const TextSetter& text);

    double durationMs() const { return timeline.durationMs(); }
    std::int64_t frameCount() const;
    // Indices of the cues showing at an output time (start included, end excluded), in cue order.
    std::vector<std::size_t> activeCues(double outMs) const;
    std::optional<PointerAt> cursorAt(double outMs) const;
    // Indices of the redaction regions hidden on the frame at an output time: those active in the raw
    // window from one output frame before to one after it, so a box is hidden a frame early and late.
    std::vector<std::size_t> activeRedactions(double outMs) const;
    std::optional<CardAt> card(double outMs) const { return cardAt(cards, outMs); }
    Normalizer normalizer() const { return Normalizer{pointScale, sourceSize}; }

    // The review of the cut for the log the plan was built from: de-duplicated and sorted.
    std::vector<CutFinding> cutFindings(const TakeLog& log) const;

    // Output times of scrolls, screen changes, swipes that are no zoom and imported transitions the cut
    // keeps, and of removal cuts; ascending, without duplicates.
    static std::vector<double> transitionTimes(const TakeLog& log, const EditTimeline& timeline);
};

}  // namespace clipmoor
