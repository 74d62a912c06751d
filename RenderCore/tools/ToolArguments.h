/*
 * Turns option text into numbers and a RenderOutput for the command-line tools. Text that does not
 * parse in full ends in a thrown ToolError, so a caller gets no partly filled result.
 */
#pragma once
// Reading the render core's command-line arguments; a bad value is a "bad_request" refusal naming
// the option.
#include <charconv>
#include <string>
#include <string_view>

#include "DemoCore/errors/ToolError.h"
#include "RenderCore/RenderOutput.h"

namespace clipmoor::tools {

[[noreturn]] inline void refuse(const std::string& hint) {
    throw ToolError(std::string(codes::badRequest), hint);
}

template <class N>
N parsed(std::string_view text, std::string_view option) {
    N value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end check is what turns
    // "30fps" away; empty text already fails with an error code.
    if (error != std::errc() || end != text.data() + text.size())
        refuse(std::string(option) + ": \"" + std::string(text) + "\" is not a number.");
    return value;
}

// WIDTHxHEIGHT@FPS
inline RenderOutput output(std::string_view text) {
    const auto x = text.find('x');
    const auto at = text.find('@');
    // The @ must follow the x because the height's length is at - x - 1: "1280x720@30" has x at 4
    // and @ at 8, which leaves three characters, "720".
    if (x == std::string_view::npos || at == std::string_view::npos || at < x)
        refuse("--output must be WIDTHxHEIGHT@FPS.");
    RenderOutput out;
    out.width = parsed<int>(text.substr(0, x), "--output");
    out.height = parsed<int>(text.substr(x + 1, at - x - 1), "--output");
    out.fps = parsed<int>(text.substr(at + 1), "--output");
    return out;
}

}  // namespace clipmoor::tools
