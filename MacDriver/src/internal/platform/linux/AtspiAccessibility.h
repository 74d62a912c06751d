#pragma once
// The accessibility backend of a Linux desktop: the AT-SPI bus through libatspi, whose per-app cache
// serves the structure (roles, names, states, children) and whose calls give up after 2 s.

#include <memory>

#include "MacDriver/Accessibility.h"

namespace clipmoor::atspi {

// None when the accessibility bus cannot be reached.
std::unique_ptr<AccessibilityBackend> makeBackend();

}  // namespace clipmoor::atspi
