/*
 * Runs a command body and returns its status; an exception instead becomes a JSON object with code
 * and hint on stderr, and status 1.
 */
#include "DemoCore/errors/CommandLine.h"

#include <iostream>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

int runCommand(const std::function<int()>& body) {
    try {
        return body();
    } catch (...) {
        const auto error = ToolError::fromCurrentException();
        std::cerr << JSONValue::object({{"code", error.code}, {"hint", error.hint}}).encode() << "\n";
        return 1;
    }
}

}  // namespace clipmoor
