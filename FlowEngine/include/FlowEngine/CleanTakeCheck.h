#pragma once
// The judgement of a finished take: what keeps it from being a clean demo, in plain sentences, and
// how long its rendered video will roughly be. Pure functions of the take's steps.

#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/ScreenSnapshot.h"
#include "DemoCore/documents/TakeLog.h"

namespace clipmoor::CleanTakeCheck {

// The take's issues in their fixed order; "no_steps" alone for a take without steps. `keyboardStuck`:
// the app keeps its keyboard open whatever the agent does, so an open keyboard is not held against it.
std::vector<TakeIssue> issues(const std::vector<TakeStep>& steps,
                              const std::optional<ScreenState>& lastScreen, bool keyboardStuck, double endMs);

// Seconds: the gaps between the step times and the end, each counted 0 to 2.5 s, plus 1 s, rounded to
// 0.1 s; 0 without steps.
double renderedEstimate(const std::vector<double>& stepTimesMs, double endMs);

// The shortest decimal that reads back as the number, with at least one digit after the point.
std::string decimal(double value);

}  // namespace clipmoor::CleanTakeCheck
