#pragma once
// The backend of a process without an accessibility bus: no app is ever found.

#include "MacDriver/Accessibility.h"

namespace clipmoor {

class NullAccessibility final : public AccessibilityBackend {
  public:
    AXElement application(pid_t) override { return {}; }
};

}  // namespace clipmoor
