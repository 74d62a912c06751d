#pragma once
// The error of a tool call whose arguments are refused, and the one way every tool decodes its
// arguments: a value of the wrong shape is the agent's to mend (bad_request naming the key path),
// never the app's own fault.

#include <exception>
#include <string>
#include <utility>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

inline ToolError badRequest(std::string hint) {
    return ToolError(std::string(codes::badRequest), std::move(hint));
}

// "Invalid argument <path>: <problem>" for a value of the wrong type, "Invalid arguments: <error>"
// otherwise; the path and the error are quoted as excerpts.
ToolError argumentError(const std::exception& error);

template <class Record>
Record decodeArguments(const JSONValue& arguments) {
    try {
        return json::decode<Record>(arguments);
    } catch (const std::exception& error) {
        throw argumentError(error);
    }
}

}  // namespace clipmoor
