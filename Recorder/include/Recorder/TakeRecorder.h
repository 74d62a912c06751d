#pragma once
// What a recorder hands back when a take's filming ends, and the interface the studio holds a
// take's recorder through. Times are HostClock nanoseconds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

struct HostPointerSample {
    std::uint64_t hostNs = 0;
    Point point;  // relative to the filmed window's top-left corner

    bool operator==(const HostPointerSample&) const = default;
};

struct RecordingSummary {
    std::optional<std::int64_t> frames;
    std::optional<std::uint64_t> lastFrameHostNs;
    // Why the filming ended before the stop, or why the movie is incomplete.
    std::optional<std::string> error;
    std::optional<double> scale;
    std::optional<std::vector<HostPointerSample>> pointer;
    // Ticks whose picture never reached the movie (the encoder fell behind).
    std::optional<std::int64_t> droppedFrames;

    bool operator==(const RecordingSummary&) const = default;
};

class TakeRecorder {
  public:
    virtual ~TakeRecorder() = default;
    // Starts filming into `movie`; returns the take's time origin t0.
    virtual std::uint64_t start(const std::filesystem::path& movie) = 0;
    // Ends filming, finishes the movie and tells how it went.
    virtual RecordingSummary stop() = 0;
};

}  // namespace clipmoor
