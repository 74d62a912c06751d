#pragma once
// The accessibility backend of a Linux desktop: the AT-SPI registry's list of apps gives the app of a
// process (giving up on an answer after 2 s); the app's elements are then asked over the bus directly
// (BusObject), since Qt fills no cache that libatspi could serve them from.

#include <memory>

#include "MacDriver/Accessibility.h"

namespace clipmoor::atspi {

// None when the accessibility bus cannot be reached.
std::unique_ptr<AccessibilityBackend> makeBackend();

}  // namespace clipmoor::atspi
