#pragma once
// The session's accessibility bus (org.a11y.Bus on the session bus). Apps register with it when they
// start, so it must run before the app under test does: a Qt app started earlier never registers.

#include <optional>
#include <string>

namespace clipmoor::AccessibilityBus {

// Starts the bus if needed and returns its address; none when the session bus or the launcher does
// not answer within a few seconds.
std::optional<std::string> address();
// org.a11y.Status.IsEnabled; none when it cannot be read.
std::optional<bool> isEnabled();
// Sets org.a11y.Status.IsEnabled; false when the bus refused or did not answer.
bool enable();

}  // namespace clipmoor::AccessibilityBus
