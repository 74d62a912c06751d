#pragma once
// Messages of the plan are printf patterns; this fills one into a string.

#include <cstdio>
#include <string>

namespace clipmoor::soundtrack_detail {

template <class... Args>
std::string printfText(const char* pattern, Args... args) {
    int length = std::snprintf(nullptr, 0, pattern, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, args...);
    return text;
}

}  // namespace clipmoor::soundtrack_detail
