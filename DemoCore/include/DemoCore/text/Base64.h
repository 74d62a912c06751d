#pragma once
// Standard base64 with padding (the MCP server's hand-over state, images in tool answers). Decoding is
// strict: a length that is not a multiple of four, a character outside the alphabet, misplaced padding or
// non-zero pad bits fail.

#include <optional>
#include <string>
#include <string_view>

namespace clipmoor::base64 {

std::string encode(std::string_view bytes);
std::optional<std::string> decode(std::string_view text);

}  // namespace clipmoor::base64
