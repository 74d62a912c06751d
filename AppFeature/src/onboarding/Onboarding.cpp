/*
 * Walks the user through the onboarding steps and reports what happens on each. Moves go through
 * moveTo(), which tells the observers and tracks a view; finishing the last step stores completion
 * and closes the window.
 */
#include "AppFeature/onboarding/Onboarding.h"

#include <charconv>

namespace clipmoor {
namespace {

std::string number(std::size_t value) {
    char buffer[24];
    // The largest 64-bit value has 20 digits, so 24 characters always suffice and the error code
    // needs no check.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

Onboarding::Onboarding(Environment environment) : e_(std::move(environment)) {
    const std::optional<JSONValue> stored = e_.defaults.value(debugStepKey);
    // An index that is missing, negative or past the last step leaves step_ at its initial value.
    const std::optional<std::int64_t> index = stored ? stored->intValue() : std::nullopt;
    if (index && *index >= 0 && *index < static_cast<std::int64_t>(steps.size()))
        step_ = steps[static_cast<std::size_t>(*index)];
}

void Onboarding::shown() {
    track("viewed");
}

std::string Onboarding::indicatorLabel() const {
    // A step's enum value doubles as its index in steps, so both must keep the same order; value 0
    // reads as step 1.
    return "Step " + number(static_cast<std::size_t>(step_) + 1) + " of " + number(steps.size()) + ": " +
           std::string(json::textOf(titles, step_));
}

void Onboarding::back() {
    track("back");
    if (step_ != steps.front())
        moveTo(steps[static_cast<std::size_t>(step_) - 1]);
}

void Onboarding::skip() {
    track("skipped");
    if (step_ != steps.back())
        moveTo(steps[static_cast<std::size_t>(step_) + 1]);
}

void Onboarding::advance() {
    // Tracked before the move, while step_ still names the step being left.
    track("completed");
    if (step_ != steps.back()) {
        moveTo(steps[static_cast<std::size_t>(step_) + 1]);
        return;
    }
    try {
        e_.defaults.set(completedKey, JSONValue(true));
    } catch (const std::exception&) {
        // Unstored, the window opens again at the next launch: the user can finish it then.
    }
    if (e_.close)
        e_.close();
}

bool Onboarding::completed(const UserDefaults& defaults) {
    return defaults.boolean(completedKey).value_or(false);
}

void Onboarding::track(std::string_view action) {
    // Only a view counts as a step's first time.
    const bool isFirst = action == "viewed" && e_.markFirst &&
                         e_.markFirst("onboarding_" + std::string(json::toString(step_)));
    if (e_.track)
        e_.track(step_, action, isFirst);
}

void Onboarding::moveTo(OnboardingStep step) {
    if (assignChanged(step_, step, observers_))
        track("viewed");
}

}  // namespace clipmoor
