#pragma once
// Reads the output of a failed xcodebuild run and sorts it into one coded build error, with the
// compiler errors it names and the end of the log in the details.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor::XcodebuildLog {

struct CompilerError {
    std::optional<std::string> file;
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> column;
    std::string message;

    // "message", and "file", "line", "column" when present.
    JSONValue json() const;
    // "<file>:<line>: <message>" (line 0 when absent), or the message alone without a file.
    std::string text() const;

    friend bool operator==(const CompilerError&, const CompilerError&) = default;
};

// The compiler errors of the output in order, each (file, line, message) once.
std::vector<CompilerError> compilerErrors(std::string_view output);

// The scheme that xcodebuild reported as missing or not configured.
std::optional<std::string> missingScheme(std::string_view output);

// The coded error of a failed build of `scheme`; `schemes` are the project's scheme names (may be
// empty). Every output gives an error, "build_failed" when nothing more specific is recognised.
ToolError error(std::string_view output, std::string_view scheme, const std::vector<std::string>& schemes);

}  // namespace clipmoor::XcodebuildLog
