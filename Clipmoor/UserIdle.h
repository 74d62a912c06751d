#pragma once
// Seconds since the user's last input, from the X screen-saver extension.

#include <optional>

namespace clipmoor {

// None without a display or without the extension: the caller counts that as away.
std::optional<double> userIdleSeconds();

}  // namespace clipmoor
