#pragma once
// The recorder of one take: films the prepared target into the take's movie between start_take and
// end_take. Backends (simulator recording, window capture) live in the recorder module.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

struct HostPointerSample {
    std::uint64_t hostNs = 0;
    Point point;  // relative to the filmed window's or screen's top-left corner

    bool operator==(const HostPointerSample&) const = default;
};

struct RecordingSummary {
    std::optional<std::int64_t> frames;
    std::optional<std::uint64_t> lastFrameHostNs;
    // Why the capture ended on its own before the stop, as one line.
    std::optional<std::string> error;
    std::optional<double> scale;
    std::optional<std::vector<HostPointerSample>> pointer;
    // Ticks whose picture never reached the movie (the encoder fell behind). Told in the summary and
    // the app's log, not written to the take's documents.
    std::optional<std::int64_t> droppedFrames;

    bool operator==(const RecordingSummary&) const = default;
};

class TakeRecorder {
  public:
    virtual ~TakeRecorder() = default;
    // Starts recording into `movie`; returns the host time of the first-frame marker, the take's t0.
    // Blocks; throws the recorder's error.
    virtual std::uint64_t start(const std::filesystem::path& movie) = 0;
    // Ends the recording and finishes the movie. Blocks; throws the recorder's error.
    virtual RecordingSummary stop() = 0;
};

}  // namespace clipmoor
