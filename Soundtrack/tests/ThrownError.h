#pragma once
// The ToolError an action throws; a test failure when it throws none.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

inline ToolError thrownError(const std::function<void()>& action) {
    try {
        action();
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return {};
}

// The hint of the "bad_request" the action throws.
inline std::string badRequestHint(const std::function<void()>& action) {
    ToolError error = thrownError(action);
    EXPECT_EQ(error.code, "bad_request");
    return error.hint;
}

}  // namespace clipmoor
