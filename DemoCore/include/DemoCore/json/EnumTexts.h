#pragma once
// Words for an enumeration's values shown to people where they differ on purpose from its coded
// texts (`json::EnumStrings`, the wire and file names): a table of the same shape, read the same way.

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace clipmoor::json {

template <class E, std::size_t N>
using EnumTexts = std::array<std::pair<E, std::string_view>, N>;

// The value's words in the table; empty for a value the table leaves out.
template <class E, std::size_t N>
constexpr std::string_view textOf(const EnumTexts<E, N>& table, E value) {
    for (const auto& [candidate, text] : table) {
        if (candidate == value)
            return text;
    }
    return {};
}

}  // namespace clipmoor::json
