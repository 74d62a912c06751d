/*
 * Picks the accessibility backend: AT-SPI when it can be made, else a NullAccessibility, so
 * callers get an object either way.
 */
#include "MacDriver/Accessibility.h"
#include "internal/platform/linux/AtspiAccessibility.h"
#include "internal/platform/null/NullAccessibility.h"

namespace clipmoor {

std::shared_ptr<AccessibilityBackend> AccessibilityBackend::make() {
    if (std::shared_ptr<AccessibilityBackend> made = atspi::makeBackend())
        return made;
    return std::make_shared<NullAccessibility>();
}

}  // namespace clipmoor
