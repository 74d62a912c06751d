/*
 * Compares the length a user asked for with the length a cut came out at, and words the
 * difference. finding handles one cut and json a whole set; both rely on met, so they agree on
 * what counts as a miss. Without a target there is nothing to report.
 */
#include "ExportKit/validation/LengthTarget.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace clipmoor::LengthTarget {

std::optional<SecondsRange> window(std::optional<double> target) {
    if (!target)
        return std::nullopt;
    // The lower end stops at 1 s, so a small target cannot lead to a zero or negative length.
    return SecondsRange{std::max(1.0, *target - slack), *target + slack};
}

bool met(double a, double b) {
    return std::abs(a - b) <= tolerance;
}

std::string format(double seconds) {
    // Rounding comes before the whole-number test, so 11.98 becomes 120 tenths and prints as "12",
    // while 12.34 prints as "12.3".
    const double tenths = std::round(seconds * 10);
    if (std::fmod(tenths, 10) == 0)
        return fmt::format("{}", static_cast<std::int64_t>(tenths / 10));
    return fmt::format("{:.1f}", tenths / 10);
}

std::optional<ValidationReport::Finding> finding(std::optional<double> target, double actualSeconds,
                                                 const ExportPreset& preset) {
    if (!target || met(actualSeconds, *target))
        return std::nullopt;
    const std::string d = format(actualSeconds);
    const std::string t = format(*target);
    std::string message;
    // A target inside the preset's range was missed because of pacing, so the advice is about the
    // steps. A target outside it could not be met at all, and the message names the range instead.
    if (preset.duration.contains(*target)) {
        message = "This cut is " + d + " s; length_s asks for " + t + " s. ";
        // Near matches have already returned, so this branch means the cut is clearly too short.
        if (*target >= actualSeconds)
            message += "Pacing cannot stretch the take that far without slowing actions down.";
        else
            message +=
                "Pacing cannot shorten it more: every action and its result already play at 1× with the "
                "shortest holds. Cut steps out with remove.";
    } else {
        message = preset.id + " must be " + format(preset.duration.lower) + "-" +
                  format(preset.duration.upper) + " s, so this cut is " + d + " s, not the " + t +
                  " s length_s asks for.";
    }
    return ValidationReport::Finding{std::string(code), message};
}

JSONValue json(std::optional<double> target, const std::vector<std::pair<std::string, double>>& cuts) {
    if (!target)
        return nullptr;
    JSONValue::Array missed;
    for (const auto& [id, seconds] : cuts)
        if (!met(seconds, *target))
            missed.emplace_back(id + " " + format(seconds) + " s");
    // "met" is true for an empty list of cuts too. "missed" appears only when it has entries, such
    // as an id followed by "12.3 s".
    JSONValue::Object object{{"target_s", *target}, {"met", missed.empty()}};
    if (!missed.empty())
        object.emplace("missed", std::move(missed));
    return object;
}

}  // namespace clipmoor::LengthTarget
