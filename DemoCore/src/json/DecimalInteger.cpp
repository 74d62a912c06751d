/*
 * Turns a string of decimal digits with an optional sign into a 64-bit integer, or into nothing
 * when it is malformed or out of range.
 */
#include "DemoCore/json/DecimalInteger.h"

#include <charconv>
#include <system_error>

namespace clipmoor {

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // Besides an empty text and a lone sign, this refuses "+-5", which from_chars would accept
    // once the plus is gone.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // from_chars takes a minus sign but no plus sign.
    std::string_view parsed = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    if (error != std::errc() || end != parsed.data() + parsed.size())
        return std::nullopt;
    return value;
}

}  // namespace clipmoor
