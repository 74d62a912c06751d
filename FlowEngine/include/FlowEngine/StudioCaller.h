#pragma once
// Who sent a tool call: the MCP server process behind an IPC request, and its client's name.
// In-process calls (the user's own Stop) have no caller at all.

#include <cstdint>
#include <optional>
#include <string>

namespace clipmoor {

struct StudioCaller {
    // 0 when the socket peer could not be read; such a caller is never alive as an owner.
    std::int32_t pid = 0;
    std::optional<std::string> client;

    bool operator==(const StudioCaller&) const = default;
};

}  // namespace clipmoor
