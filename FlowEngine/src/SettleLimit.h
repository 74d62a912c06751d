#pragma once
// How long a studio call waits for the screen to settle before it reads it anyway.

#include "FlowEngine/Studio.h"

namespace clipmoor {

inline constexpr Studio::Seconds settleLimit{3.0};

}  // namespace clipmoor
