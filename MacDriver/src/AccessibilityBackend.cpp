#include "MacDriver/Accessibility.h"
#include "internal/platform/linux/AtspiAccessibility.h"
#include "internal/platform/null/NullAccessibility.h"

namespace clipmoor {

AccessibilityBackend& AccessibilityBackend::system() {
    static const std::unique_ptr<AccessibilityBackend> backend = [] {
        auto made = atspi::makeBackend();
        return made ? std::move(made)
                    : std::unique_ptr<AccessibilityBackend>(std::make_unique<NullAccessibility>());
    }();
    return *backend;
}

}  // namespace clipmoor
