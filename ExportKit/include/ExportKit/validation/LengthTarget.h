#pragma once
// The rules behind a render's `length_s`: accepted targets, the window the planner aims at, when a cut
// meets its target (within 1.05 s), the finding that explains a miss, and the summary of all cuts.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "ExportKit/presets/ExportPreset.h"
#include "ExportKit/validation/ValidationReport.h"

namespace clipmoor::LengthTarget {

inline constexpr SecondsRange range{1, 600};
inline constexpr double slack = 1.0;
inline constexpr double tolerance = 1.05;
inline constexpr std::string_view code = "length_target";

// max(1, target − 1) … target + 1; none without a target.
std::optional<SecondsRange> window(std::optional<double> target);
bool met(double a, double b);
// One decimal, halves away from zero, no decimals when whole ("31", "31.3").
std::string format(double seconds);
std::optional<ValidationReport::Finding> finding(std::optional<double> target, double actualSeconds,
                                                 const ExportPreset& preset);
// null without a target; else {"target_s", "met"} and "missed" ["<id> <s> s", ...] when a cut missed.
JSONValue json(std::optional<double> target, const std::vector<std::pair<std::string, double>>& cuts);

}  // namespace clipmoor::LengthTarget
