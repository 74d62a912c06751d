#pragma once
// The answer of a tool whose backend this build does not have yet.

#include <string>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

inline ToolError notBuilt(const std::string& tool) {
    return ToolError(std::string(codes::notImplemented),
                     tool + " is not available in this build of Clipmoor.");
}

}  // namespace clipmoor
