#pragma once
// The time map of one render: which stretches of the raw recording appear in the finished video, in
// which order and how fast. Rate zones (raw stretches with a rate and a reason) are decided by pacing;
// what lies between two zones is cut. Zones become segments, with eased speed ramps where a faster zone
// touches a slower one. All times are milliseconds: raw from the start of the recording, output from the
// first frame of the video. A raw time inside a cut maps to the output start of the next kept stretch.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/documents/TimeRange.h"

namespace clipmoor {

struct RateZone {
    enum class Reason { action, idle, typing, wait, slowMo, manual, intro };

    double rawStartMs = 0;
    double rawEndMs = 0;
    // 2 plays twice as fast, 0.5 half as fast.
    double rate = 1;
    Reason reason = Reason::action;

    bool operator==(const RateZone&) const = default;
};

enum class PacingMode { smart, off };

// The wanted output length in seconds, both ends included.
struct LengthRange {
    double lower = 0;
    double upper = 0;

    bool operator==(const LengthRange&) const = default;
};

struct EditTimeline {
    struct Segment {
        double rawStartMs = 0;
        double rawEndMs = 0;
        double outStartMs = 0;
        double outEndMs = 0;

        bool operator==(const Segment&) const = default;
    };

    struct Pacing {
        PacingMode mode = PacingMode::off;
        std::vector<SpeedSegment> speed;
        // Output time an idle gap is squeezed to.
        double idleOutMs = 650;
        // Room wanted for the title card and the end card; 0 without one.
        double introMs = 0;
        double outroMs = 0;
        // Removed raw ranges, ascending and disjoint.
        std::vector<TimeRange> remove;

        // Jump cuts, no speed segments, no cards, no removes.
        static Pacing off() { return Pacing{}; }
        // Mode, speed segments and card room of a document; `remove` stays empty. Throws ToolError
        // "bad_request" for an unknown pacing text or a speed segment out of range.
        static Pacing fromDocument(const RenderDocument& document);

        bool operator==(const Pacing&) const = default;
    };

    enum class BeatKind { action, typing, wait };

    // One take step as pacing sees it.
    struct Beat {
        double startMs = 0;
        // Never before startMs.
        double endMs = 0;
        BeatKind kind = BeatKind::action;
        std::int64_t characters = 0;
        bool slowMo = false;

        bool operator==(const Beat&) const = default;
    };

    static constexpr double defaultHoldMs = 2500;

    // In output order.
    std::vector<Segment> segments;
    // Ascending by rawStartMs, merged.
    std::vector<RateZone> zones;
    double holdMs = defaultHoldMs;
    Pacing pacing;

    // No segments: duration 0.
    EditTimeline() = default;

    // --- Building (pacing) ---

    // One beat per step, in log order; steps whose index is in slowMo play in slow motion.
    static std::vector<Beat> beats(const TakeLog& log, const std::set<std::int64_t>& slowMo);
    // Beats in any order, an optional raw trim, the take's raw duration and the hold after each beat.
    static EditTimeline build(std::vector<Beat> beats, const std::optional<TimeRange>& trim,
                              const Pacing& pacing, double durationMs, double holdMs);
    // The same with the default hold, and, with a length range, holds and idle squeezing searched until
    // the cut fits (it may still miss).
    static EditTimeline fitted(const std::vector<Beat>& beats, const std::optional<TimeRange>& trim,
                               const Pacing& pacing, double durationMs,
                               const std::optional<LengthRange>& length);
    // The timeline of a take for a render. Throws ToolError "bad_request" for bad pacing, speed or remove
    // entries, and when removes leave less than a second.
    static EditTimeline forTake(const TakeLog& log, const RenderDocument& document,
                                const std::optional<LengthRange>& length);

    static std::vector<RateZone> smartZones(const std::vector<Beat>& beats, double durationMs, double holdMs,
                                            double idleOutMs, double leadMs, double outroMs);
    static std::vector<RateZone> cutZones(const std::vector<Beat>& beats, double durationMs, double holdMs,
                                          double leadMs, double outroMs);
    static std::vector<RateZone> introStretch(std::vector<RateZone> zones, const std::vector<Beat>& beats,
                                              double introMs);

    // --- Zone operations; each returns a new list ---

    static std::vector<Segment> segmentsFor(const std::vector<RateZone>& zones);
    static std::vector<RateZone> clipZones(const std::vector<RateZone>& zones, double fromMs, double toMs);
    // The range takes the given rate whatever was there, cut time included.
    static std::vector<RateZone> overrideZones(const std::vector<RateZone>& zones, RateZone::Reason reason,
                                               double fromMs, double toMs, double rate);
    // Only speeds up what is kept; never slows down or brings back a cut.
    static std::vector<RateZone> speedUpZones(const std::vector<RateZone>& zones, RateZone::Reason reason,
                                              double fromMs, double toMs, double rate);
    static std::vector<RateZone> cutRanges(const std::vector<RateZone>& zones,
                                           const std::vector<TimeRange>& removed);
    static std::vector<RateZone> mergeZones(const std::vector<RateZone>& zones);
    // The document's remove list as raw ranges, ascending and disjoint. Throws ToolError "bad_request"
    // at the first bad entry.
    static std::vector<TimeRange> removedRanges(const std::optional<std::vector<RemoveRange>>& remove,
                                                const TakeLog& log);

    // --- Lookups: binary searches, no allocation ---

    double durationMs() const { return segments.empty() ? 0 : segments.back().outEndMs; }
    // None without segments, past the last kept raw time, or for a time that is not a number.
    std::optional<double> outMs(double rawMs) const;
    // As outMs, and none before the first kept raw time or inside a removed range.
    std::optional<double> visibleOutMs(double rawMs) const;
    // Whether the cut keeps a raw time (it has segments, the time lies within them and is not removed),
    // and then its output time: the same rule as visibleOutMs, under the name the plan's steps use.
    std::optional<double> keptOutMs(double rawMs) const { return visibleOutMs(rawMs); }
    double rawMs(double outMs) const;
    double rate(double outMs) const;
    // Whether t lies in a removed range [start, end).
    bool isRemoved(double rawMs) const;
    std::int64_t cutCount() const;
    // Output times where a removal's hard cut lands.
    std::vector<double> removalCutsOutMs() const;

    bool operator==(const EditTimeline&) const = default;
};

}  // namespace clipmoor
