#pragma once
// The error of a tool call whose arguments are refused.

#include <string>
#include <utility>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

inline ToolError badRequest(std::string hint) {
    return ToolError(std::string(codes::badRequest), std::move(hint));
}

}  // namespace clipmoor
