#include "DemoCore/json/StableHash.h"

#include <array>
#include <charconv>

namespace clipmoor::StableHash {

std::uint64_t fnv1a(std::string_view text, std::uint64_t seed) noexcept {
    std::uint64_t h = seed;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= prime;  // unsigned arithmetic wraps modulo 2^64
    }
    return h;
}

std::uint64_t hash(std::string_view text) noexcept {
    return fnv1a(text, offsetBasis);
}

std::string hex(std::string_view text) {
    std::array<char, 16> digits{};
    // 16 hexadecimal digits always hold a 64-bit value, so the conversion cannot run out of room.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), hash(text), 16).ptr;
    return std::string(digits.data(), end);
}

}  // namespace clipmoor::StableHash
