#pragma once
// What the focused main window offers the app's menu commands: reloading its library, and going
// back from an open take while one is open.

#include <functional>

namespace clipmoor {

struct LibraryActions {
    std::function<void()> reload;
    // Empty while no take is open: "Back to Library" is then unavailable.
    std::function<void()> back;
};

}  // namespace clipmoor
