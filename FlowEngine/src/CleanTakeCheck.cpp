/*
 * Judges a recorded take and returns what it finds as a list of issues. The list has a fixed
 * order: number of steps, estimated length, failed steps, steps without effect, then the state of
 * the last screen. renderedEstimate supplies the length and decimal writes it into the message. An
 * empty list means that none of these checks found anything.
 */
#include "FlowEngine/CleanTakeCheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace clipmoor::CleanTakeCheck {
namespace {

std::string actionWord(FlowStep::Action action) {
    return json::encode(action).stringValue().value_or("");
}

}  // namespace

// Without a precision, to_chars writes the shortest digits that read back as the same double, and
// it ignores the locale. A whole number gets ".0" added, so 12 becomes "12.0" while 12.3 stays
// "12.3".
std::string decimal(double value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, written.ptr);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

// Adds up the gaps between steps and up to the end, each counted as 2.5 s at most, plus one
// second, rounded to a tenth. Steps at 0, 1000 and 9000 ms with the end at 10000 ms give 1 + 2.5 +
// 1 + 1 = 5.5 s.
double renderedEstimate(const std::vector<double>& stepTimesMs, double endMs) {
    if (stepTimesMs.empty())
        return 0;
    std::vector<double> times;
    times.reserve(stepTimesMs.size() + 1);
    for (double t : stepTimesMs)
        times.push_back(t / 1000.0);
    times.push_back(endMs / 1000.0);
    double sum = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double gap = times[i] - times[i - 1];
        // A gap that is no number counts nothing, as a backward one does.
        if (gap > 0)
            sum += std::min(gap, 2.5);
    }
    return std::round((sum + 1.0) * 10.0) / 10.0;
}

std::vector<TakeIssue> issues(const std::vector<TakeStep>& steps,
                              const std::optional<ScreenState>& lastScreen, bool keyboardStuck,
                              double endMs) {
    if (steps.empty())
        return {TakeIssue{"no_steps", "No step with a caption was recorded.", std::nullopt}};
    std::vector<TakeIssue> found;
    if (steps.size() <= 5) {
        found.push_back(
            {"too_few_steps",
             std::to_string(steps.size()) + " steps; plan 6-8 steps that show the feature end to end.",
             std::nullopt});
    }
    std::vector<double> times;
    for (const TakeStep& step : steps)
        times.push_back(step.tMs);
    const double estimate = renderedEstimate(times, endMs);
    if (estimate < 15) {
        found.push_back({"too_short",
                         "Rendered estimate " + decimal(estimate) + " s is under 15 s; add steps.",
                         std::nullopt});
    }
    for (const TakeStep& step : steps) {
        if (!step.ok) {
            found.push_back({"failed_step",
                             "Step " + std::to_string(step.index + 1) + " (" + actionWord(step.action) +
                                 ") did not complete: " + step.note.value_or("error"),
                             step.index});
        }
    }
    for (const TakeStep& step : steps) {
        // Failed steps were reported in the loop above, so a step gets one of the two findings,
        // not both.
        if (step.ok && !step.screenChanged) {
            found.push_back({"no_op_step",
                             "Step " + std::to_string(step.index + 1) + " \"" + step.caption.value_or("") +
                                 "\" did not change the screen; pick an element that does something or drop "
                                 "the step.",
                             step.index});
        }
    }
    // Without a last screen the keyboard and alert checks have nothing to look at; the findings
    // about the steps still go back.
    if (!lastScreen)
        return found;
    if (lastScreen->keyboard && !keyboardStuck) {
        found.push_back({"keyboard_up",
                         "The take ends with the keyboard open; add press(dismiss_keyboard) or a step that "
                         "closes it.",
                         std::nullopt});
    }
    if (lastScreen->alert)
        found.push_back(
            {"ends_on_alert", "The take ends on an alert (" + *lastScreen->alert + ").", std::nullopt});
    return found;
}

}  // namespace clipmoor::CleanTakeCheck
