#pragma once
// One thing a viewer of the cut would miss or be bothered by, for the agent that directs the take:
// where it happens (raw and output time, the step shown counted from 1) and a fix phrased in the
// render document's terms.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

struct CutFinding {
    enum class Code {
        captionCoversAction,
        actionOffScreen,
        actionUnderCard,
        actionSpedUp,
        actionCut,
        captionShort
    };
    static constexpr std::array<Code, 6> allCodes{Code::captionCoversAction, Code::actionOffScreen,
                                                  Code::actionUnderCard,     Code::actionSpedUp,
                                                  Code::actionCut,           Code::captionShort};

    Code code = Code::actionCut;
    // Absent when the moment is not in the video.
    std::optional<double> outMs;
    double rawMs = 0;
    // Counted from 1.
    std::optional<std::int64_t> step;
    std::string message;
    std::string fix;

    static std::string_view rawValue(Code code);
    static std::optional<Code> fromRawValue(std::string_view raw);

    // {"code", "raw_ms" (whole ms), "message", "fix", "out_s" (tenths, rounded up; absent without an
    // output time), "step" (absent without one)}.
    JSONValue json() const;

    bool operator==(const CutFinding&) const = default;
};

}  // namespace clipmoor
