#pragma once
// Crashes and main-thread hangs reduced to what a "$exception" event carries: a short summary with
// a call stack of at most 60 frames, each "<binary>+<offset in its text>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Telemetry/TelemetryEvent.h"

namespace clipmoor {

struct CrashSummary {
    // The build of the run that crashed.
    std::string appVersion;
    std::optional<std::int64_t> exceptionType;
    std::optional<std::int64_t> exceptionCode;
    std::optional<std::int64_t> signal;
    std::optional<std::string> terminationReason;
    std::vector<std::string> frames;

    friend bool operator==(const CrashSummary&, const CrashSummary&) = default;
};

namespace CrashFrames {

inline constexpr std::size_t maxFrames = 60;

// The frames of a call-stack tree in JSON ({"callStacks": [{"threadAttributed", "callStackRootFrames":
// [{"binaryName", "offsetIntoBinaryTextSegment", "subFrames"}]}]}): the attributed thread's stack
// (else the first), following only the first frame at each level, at most 60. "?" stands for a
// missing binary name, 0 for a missing offset. Empty when nothing usable is found.
std::vector<std::string> fromTree(std::string_view json);

}  // namespace CrashFrames

// kind crash, area "crash", type "signal_<n>", else "exc_<type>", else "crash"; the message is the
// termination reason when there is one, else the type; extra "crashed_version" and, when known,
// "exception_code".
TelemetryException exceptionFromCrash(const CrashSummary& summary);

// kind hang, area "hang", type the first frame of the app's own executable (else the first frame,
// else "unknown"), message "Main thread hung for <ms> ms", extra "hang_ms", "hang_bucket" (lt1s,
// 1-3s, 3-10s, 10s+) and "crashed_version". A duration that is not finite or beyond the range of
// milliseconds is clamped to it.
TelemetryException exceptionFromHang(double seconds, const std::string& version,
                                     const std::vector<std::string>& frames);

}  // namespace clipmoor
